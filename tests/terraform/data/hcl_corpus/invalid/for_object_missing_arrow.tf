locals {
  by_id = { for s in var.subnets : s.id s.cidr }
}
