locals {
  name = "${var.project-${var.env}"
}
