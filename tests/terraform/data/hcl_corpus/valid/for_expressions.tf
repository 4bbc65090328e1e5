locals {
  upper_names = [for n in var.names : upper(n)]
  indexed     = [for i, n in var.names : "${i}:${n}" if n != ""]
  by_id       = { for s in var.subnets : s.id => s.cidr_block }
  grouped     = { for s in var.subnets : s.az => s.id... }
  filtered = {
    for k, v in var.tags :
    lower(k) => v
    if length(v) > 0
  }
  nested = [for outer in var.matrix : [for inner in outer : inner * 2]]
}
