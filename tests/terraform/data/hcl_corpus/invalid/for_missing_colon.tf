locals {
  names = [for n in var.names upper(n)]
}
