locals {
  script = <<EOT
#!/bin/sh
echo "hello ${var.name}" } {
EOT

  indented = <<-EOT
    first line
      second line with %{if var.debug}debug%{endif}
    EOT

  loop = <<-EOF
    %{~ for host in var.hosts ~}
    server ${host}
    %{~ endfor ~}
  EOF
}

resource "aws_iam_policy" "read" {
  policy = <<POLICY
{
  "Version": "2012-10-17",
  "Statement": [{"Effect": "Allow", "Action": "s3:GetObject", "Resource": "*"}]
}
POLICY
}
