locals {
  enabled true
}
