/*
 * Writes Terraform HCL resource blocks for an ECS cluster, an HTTP load balancer listener, target
 * groups, path rules, image repositories and log groups, plus a container logConfiguration object.
 * Each function opens a block on the HclWriter, writes attributes and nested blocks, and closes
 * every block it opened, so the functions can be called one after another between other blocks.
 * Values wrapped in string_literal are fixed words; names, ARNs, ids and ports are written as
 * given and must already be HCL expressions.
 */
#include "terraform/ecs_blocks.h"

#include "core/text.h"

namespace orvane::terraform {

void write_ecs_cluster(HclWriter& w, const std::string& name, const std::optional<Tags>& tags) {
  w.open("resource \"aws_ecs_cluster\" \"main\"");
  w.attr("name", name);
  w.open("setting");
  w.attr("name", string_literal("containerInsights"));
  w.attr("value", string_literal("enabled"));
  w.close();
  if (tags) write_tags(w, *tags);
  w.close();
}

void write_http_listener(HclWriter& w, const DefaultAction& otherwise) {
  w.open("resource \"aws_lb_listener\" \"http\"");
  // This is a reference to an aws_lb resource labelled main, which must exist in the same
  // configuration for Terraform to resolve it.
  w.attr("load_balancer_arn", "aws_lb.main.arn");
  w.attr("port", "80");
  w.attr("protocol", string_literal("HTTP"));
  w.open("default_action");
  // DefaultAction holds either a forward to a target group or a fixed response; anything that is
  // not a ForwardTo is read as a FixedResponse.
  if (const auto* forward = std::get_if<ForwardTo>(&otherwise)) {
    w.attr("type", string_literal("forward"));
    w.attr("target_group_arn", forward->target_group_arn);
  } else {
    const auto& answer = std::get<FixedResponse>(otherwise);
    w.attr("type", string_literal("fixed-response"));
    w.open("fixed_response");
    w.attr("content_type", string_literal(answer.content_type));
    w.attr("message_body", string_literal(answer.message_body));
    w.attr("status_code", string_literal(answer.status_code));
    w.close();
  }
  w.close();
  w.close();
}

void write_target_group(HclWriter& w, const TargetGroup& group) {
  w.open("resource \"aws_lb_target_group\" " + string_literal(group.label));
  w.attr("name", group.name);
  w.attr("port", group.port);
  w.attr("protocol", string_literal("HTTP"));
  w.attr("target_type", string_literal("ip"));
  w.attr("vpc_id", group.vpc_id);
  w.open("health_check");
  w.attr("path", string_literal(group.health_path));
  w.attr("matcher", string_literal(group.healthy_codes));
  w.close();
  if (group.tags) write_tags(w, *group.tags);
  w.close();
}

void write_path_rule(HclWriter& w, const PathRule& rule) {
  std::vector<std::string> paths;
  // Each path is written through string_literal, and the list becomes an HCL tuple: two paths give
  // [p1, p2], where each p is in string_literal form.
  for (const auto& path : rule.paths) paths.push_back(string_literal(path));
  w.open("resource \"aws_lb_listener_rule\" " + string_literal(rule.label));
  w.attr("listener_arn", rule.listener_arn);
  w.attr("priority", rule.priority);
  w.open("action");
  w.attr("type", string_literal("forward"));
  w.attr("target_group_arn", rule.target_group_arn);
  w.close();
  w.open("condition");
  w.open("path_pattern");
  w.attr("values", "[" + text::join(paths, ", ") + "]");
  w.close();
  w.close();
  w.close();
}

void write_image_repository(HclWriter& w, const std::string& label, const std::string& name,
                            const Tags& tags) {
  w.open("resource \"aws_ecr_repository\" " + string_literal(label));
  w.attr("name", name);
  w.attr("image_tag_mutability", string_literal("MUTABLE"));
  w.open("image_scanning_configuration");
  w.attr("scan_on_push", "true");
  w.close();
  write_tags(w, tags);
  w.close();
}

void write_log_group(HclWriter& w, const std::string& label, const std::string& name,
                     long long retention_days, const std::optional<Tags>& tags) {
  w.open("resource \"aws_cloudwatch_log_group\" " + string_literal(label));
  w.attr("name", name);
  // Retention is written as a bare number, not a quoted string.
  w.attr("retention_in_days", std::to_string(retention_days));
  if (tags) write_tags(w, *tags);
  w.close();
}

void write_log_configuration(HclWriter& w, const AwsLogs& logs) {
  // Both logConfiguration and options are opened as attributes whose value starts with {. The two
  // closes end options first, then logConfiguration.
  w.open_attr("logConfiguration", "{");
  w.attr("logDriver", string_literal("awslogs"));
  w.open_attr("options", "{");
  w.attr(string_literal("awslogs-group"), logs.group);
  w.attr(string_literal("awslogs-region"), logs.region);
  w.attr(string_literal("awslogs-stream-prefix"), string_literal(logs.stream_prefix));
  w.close();
  w.close();
}

}  // namespace orvane::terraform
