locals {
  script = <<EOT
echo hello
END
}
