locals {
  name      = "${var.project}-${var.environment}"
  literal   = "costs $${price} and %%{not a directive}"
  greeting  = "Hello, %{if var.name != ""}${var.name}%{else}stranger%{endif}!"
  list      = "%{for i, v in var.items}${i}=${v} %{endfor}"
  stripped  = "a ${~var.b~} c"
  escapes   = "tab\tquote\" backslash\\ unicode\u00e9 big\U0001F600 newline\n"
  nested    = "outer ${"inner ${var.x}"} done"
  multiline = "${
    var.a
  }"
}
