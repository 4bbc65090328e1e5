locals {
  name = 'single'
}
