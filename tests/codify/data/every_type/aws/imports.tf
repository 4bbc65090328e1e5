# Import blocks for the scanned resources, in dependency order: `terraform plan` shows what
# would be imported and `terraform apply` imports it.

import {
  to = aws_vpc.main_vpc
  id = "vpc-0a1"
}

import {
  to = aws_vpc.vpc-0b2
  id = "vpc-0b2"
}

import {
  to = aws_vpc.main-vpc
  id = "vpc-0c3"
}

import {
  to = aws_vpc.main_vpc_2
  id = "vpc-0d4"
}

import {
  to = aws_subnet.public_a
  id = "subnet-0a1"
}

import {
  to = aws_subnet.r_10-net
  id = "subnet-0b2"
}

import {
  to = aws_security_group.web
  id = "sg-0a1"
}

import {
  to = aws_security_group.sg-0b2
  id = "sg-0b2"
}

import {
  to = aws_security_group.sg-0c3
  id = "sg-0c3"
}

import {
  to = aws_security_group.workers
  id = "sg-0d4"
}

import {
  to = aws_instance.web_server_1
  id = "i-0abc"
}

import {
  to = aws_instance.i-0fed
  id = "i-0fed"
}

import {
  to = aws_instance.web-server-1
  id = "i-0aaa"
}

import {
  to = aws_instance.r_
  id = "i-0bbb"
}

import {
  to = aws_db_instance.orders
  id = "orders"
}

import {
  to = aws_s3_bucket.logs_example_com
  id = "logs.example.com"
}

import {
  provider = aws.eu_west_3
  to       = aws_s3_bucket.data-eu
  id       = "data-eu"
}

import {
  provider = aws.eu_west_3
  to       = aws_s3_bucket_versioning.data-eu_versioning
  id       = "data-eu"
}

import {
  provider = aws.eu_west_3
  to       = aws_s3_bucket_server_side_encryption_configuration.data-eu_encryption
  id       = "data-eu"
}

import {
  provider = aws.eu_west_3
  to       = aws_s3_bucket_public_access_block.data-eu_public_access
  id       = "data-eu"
}

import {
  to = aws_s3_bucket.plain
  id = "plain"
}

import {
  to = aws_s3_bucket_server_side_encryption_configuration.plain_encryption
  id = "plain"
}

import {
  to = aws_s3_bucket.a-very-long-bucket-name-that-keeps-going-and-going-past-the-lim
  id = "A-Very-Long-Bucket-Name-That-Keeps-Going-And-Going-Past-The-Limit-Of-Labels"
}

import {
  to = aws_iam_user.ci-bot
  id = "ci-bot"
}
