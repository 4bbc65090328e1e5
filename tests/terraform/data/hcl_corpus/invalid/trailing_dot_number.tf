locals {
  x = 1.
}
