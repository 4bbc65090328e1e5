locals {
  joined = join(",", var.names
}
