locals {
  msg = "%{if var.debug}debug"
}
