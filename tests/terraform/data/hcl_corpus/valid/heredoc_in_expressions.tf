resource "aws_ssm_document" "doc" {
  content = jsonencode(yamldecode(<<-YAML
    schemaVersion: "2.2"
    mainSteps: []
  YAML
  ))

  list = [
    <<EOT
item
EOT
    ,
    "second",
  ]
}
