resource "aws_instance" "a" {
  lifecycle { create_before_destroy = true }
  timeouts { create = "10m" }
}

resource "null_resource" "empty" {}

resource "null_resource" "spaced" { }

locals { one = 1 }
