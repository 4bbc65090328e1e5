module "vpc" {
  source  = "terraform-aws-modules/vpc/aws"
  version = "5.1.0"

  name = "main"
  cidr = var.cidr

  azs             = slice(data.aws_availability_zones.available.names, 0, 3)
  private_subnets = [for i in range(3) : cidrsubnet(var.cidr, 8, i)]

  depends_on = [aws_iam_role.flow_logs]
}

module "buckets" {
  source   = "./modules/bucket"
  for_each = toset(["logs", "assets"])
  name     = each.key
}

module "workers" {
  source = "./modules/worker"
  count  = var.worker_count
  index  = count.index
}
