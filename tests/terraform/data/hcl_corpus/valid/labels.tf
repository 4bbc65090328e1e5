resource aws_vpc main {
}

resource "aws_route" "with\"escaped\"quote" {
}

thing "one" "two" "three" {
  value = 1
}

terraform {}
