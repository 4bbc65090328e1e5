locals {
  commas     = { a = 1, b = 2, c = 3 }
  newlines = {
    a = 1
    b = 2
  }
  colons         = { "a" : 1, "b" : 2 }
  quoted_keys    = { "with space" = 1, "with-dash" = 2 }
  expr_keys      = { (var.key) = "value", "${var.prefix}-x" = 2 }
  empty_object   = {}
  empty_tuple    = []
  mixed          = { list = [1, "two", true, null], map = { inner = { deep = 1 } } }
  trailing_comma = [1, 2, 3, ]
}
