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
