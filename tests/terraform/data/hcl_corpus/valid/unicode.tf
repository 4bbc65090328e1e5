locals {
  café    = "crème brûlée"
  emoji   = "🚀 launch"
  chinese = "你好"
}

resource "aws_s3_bucket" "données" {
  bucket = "données"
}
