resource "${var.type}" "x" {
}
