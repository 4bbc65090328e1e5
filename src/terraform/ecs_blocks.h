#pragma once
/// The container-service blocks generated stacks share: the ECS cluster, the load balancer's
/// HTTP listener and the awslogs log configuration of a container. Each stack names, tags and
/// routes them its own way; those parts come in as HCL.
#include <optional>
#include <string>
#include <variant>

#include "terraform/hcl_writer.h"
#include "terraform/network_blocks.h"

namespace orvane::terraform {

/// `resource "aws_ecs_cluster" "main"` named `name` (an expression), with Container Insights on.
void write_ecs_cluster(HclWriter& w, const std::string& name, const std::optional<Tags>& tags);

/// Requests no listener rule takes go to a target group (its ARN as an expression)...
struct ForwardTo {
  std::string target_group_arn;
};
/// ...or get this answer from the load balancer itself (texts, quoted when written).
struct FixedResponse {
  std::string content_type, message_body, status_code;
};
using DefaultAction = std::variant<ForwardTo, FixedResponse>;

/// `resource "aws_lb_listener" "http"`: port 80 of `aws_lb.main`, doing `otherwise` with what no
/// rule takes.
void write_http_listener(HclWriter& w, const DefaultAction& otherwise);

/// Where a container's output goes: the log group `group` in `region` (both expressions), in
/// streams named after `stream_prefix` (text).
struct AwsLogs {
  std::string group, region, stream_prefix;
};

/// The `logConfiguration` member of a container definition sending its output to CloudWatch.
void write_log_configuration(HclWriter& w, const AwsLogs& logs);

}  // namespace orvane::terraform
