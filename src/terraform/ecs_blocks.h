#pragma once
/// The container-service blocks generated stacks share: the ECS cluster, the load balancer's
/// HTTP listener, target groups and path rules, the image repository a service's tasks pull
/// from, the log group they write to and the awslogs configuration that sends them there. Each
/// stack names, tags and routes them its own way; those parts come in as HCL.
#include <optional>
#include <string>
#include <variant>
#include <vector>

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

/// A target group of a service's tasks, reached by their addresses: `name`, `port` and `vpc_id`
/// are expressions, `health_path` and `healthy_codes` (e.g. "200-399") texts.
struct TargetGroup {
  std::string label, name, port, vpc_id, health_path, healthy_codes;
  std::optional<Tags> tags;
};
void write_target_group(HclWriter& w, const TargetGroup& group);

/// A listener rule forwarding requests whose path matches one of `paths` (texts, at most five)
/// to a target group; the other members are expressions.
struct PathRule {
  std::string label, listener_arn, priority, target_group_arn;
  std::vector<std::string> paths;
};
void write_path_rule(HclWriter& w, const PathRule& rule);

/// `resource "aws_ecr_repository" "<label>"` named `name` (an expression): mutable tags, each
/// pushed image scanned.
void write_image_repository(HclWriter& w, const std::string& label, const std::string& name,
                            const Tags& tags);

/// `resource "aws_cloudwatch_log_group" "<label>"` named `name` (an expression), keeping what is
/// written for `retention_days`.
void write_log_group(HclWriter& w, const std::string& label, const std::string& name,
                     long long retention_days, const std::optional<Tags>& tags);

/// Where a container's output goes: the log group `group` in `region` (both expressions), in
/// streams named after `stream_prefix` (text).
struct AwsLogs {
  std::string group, region, stream_prefix;
};

/// The `logConfiguration` member of a container definition sending its output to CloudWatch.
void write_log_configuration(HclWriter& w, const AwsLogs& logs);

}  // namespace orvane::terraform
