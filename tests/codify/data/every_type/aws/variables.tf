variable "aws_region" {
  description = "AWS region for resources"
  type        = string
  default     = "us-east-1"
}

variable "environment" {
  description = "Environment name"
  type        = string
  default     = "production"
}

variable "project_name" {
  description = "Project name"
  type        = string
  default     = "infrastructure"
}

variable "tags" {
  description = "Additional tags for resources"
  type        = map(string)
  default     = {}
}

variable "existing_security_group_sg_elsewhere" {
  description = "aws_security_group sg-elsewhere, used here but not generated from the scan"
  type        = string
  default     = "sg-elsewhere"
}

variable "existing_vpc_vpc_gone" {
  description = "aws_vpc vpc-gone, used here but not generated from the scan"
  type        = string
  default     = "vpc-gone"
}

variable "existing_kms_key_arn_aws_kms_us_east_1_1_key_k" {
  description = "aws_kms_key arn:aws:kms:us-east-1:1:key/k, used here but not generated from the scan"
  type        = string
  default     = "arn:aws:kms:us-east-1:1:key/k"
}

variable "existing_db_subnet_group_default" {
  description = "aws_db_subnet_group default, used here but not generated from the scan"
  type        = string
  default     = "default"
}

variable "existing_kms_key_arn_aws_kms_eu_west_3_1_key_k" {
  description = "aws_kms_key arn:aws:kms:eu-west-3:1:key/k, used here but not generated from the scan"
  type        = string
  default     = "arn:aws:kms:eu-west-3:1:key/k"
}
