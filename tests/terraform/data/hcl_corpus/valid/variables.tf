variable "environment" {
  description = "Deployment environment"
  type        = string
  default     = "dev"

  validation {
    condition     = contains(["dev", "staging", "prod"], var.environment)
    error_message = "Environment must be dev, staging or prod."
  }
}

variable "settings" {
  type = object({
    name    = string
    size    = optional(number, 1)
    labels  = map(string)
    subnets = list(object({ id = string, cidr = string }))
  })
  sensitive = true
  nullable  = false
}
