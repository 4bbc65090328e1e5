resource "aws_instance" "Web-1" {
  ami = "ami-123abc"
  cidr = "10.0.0.0/16"
  h = <<EOT
  ${var.x} EOT
EOT
}
