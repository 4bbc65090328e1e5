locals {
  joined   = join(",", var.names)
  merged   = merge(var.base_tags, { Name = "x" }, )
  expanded = max(var.numbers...)
  encoded = jsonencode({
    key   = "value"
    items = [1, 2, 3]
  })
  args = format(
    "%s-%s",
    var.a,
    var.b,
  )
  parsed  = provider::aws::arn_parse(var.arn)
  no_args = timestamp()
}
