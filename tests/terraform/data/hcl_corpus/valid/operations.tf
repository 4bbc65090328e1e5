locals {
  sum        = 1 + 2 * 3 - 4 / 2 % 3
  negative   = -var.offset
  not_flag   = !var.enabled
  compare    = var.a >= 1 && var.b < 2 || var.c == "x" && var.d != null
  choice     = var.enabled ? "on" : "off"
  nested     = var.a ? (var.b ? 1 : 2) : 3
  spanning = (
    var.first +
    var.second
  )
  conditional_multiline = (
    var.enabled
    ? "yes"
    : "no"
  )
}
