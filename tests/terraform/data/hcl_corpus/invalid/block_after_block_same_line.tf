resource "aws_vpc" "main" {} locals {}
