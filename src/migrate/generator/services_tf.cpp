/*
 * Generates the Terraform text for the compute part of the migration stack from the plan's
 * mappings. compute_tf first collects one Process per dyno mapping and one job label per Heroku
 * Scheduler mapping, with every label drawn through one shared set. It then decides HTTPS from the
 * first web process and the custom domains, and writes everything through a single HclWriter in a
 * fixed order. That order is the cluster and load balancer, then the listeners and IAM roles, then
 * each process's target group, log group, task definition, service, autoscaling, alarms and
 * schedule. The labels of every task that a schedule starts are gathered along the way, so the
 * scheduler role's RunTask right covers exactly those task definition families.
 */
#include <algorithm>
#include <optional>

#include "core/text.h"
#include "migrate/generator/hcl_parts.h"
#include "migrate/generator/stack_files.h"
#include "migrate/generator/terraform.h"
#include "terraform/ecs_blocks.h"

namespace orvane::migrate::stack {

using hcl::q;
using terraform::HclWriter;

namespace {

// TLS 1.3 with 1.2 as the floor: the load balancer policy AWS recommends today.
constexpr const char* kTlsPolicy = "ELBSecurityPolicy-TLS13-1-2-2021-06";

// The process roles a dyno mapping can carry: web (with a port), worker (a service without one),
// scheduled (a task definition that a schedule starts) and one_off (a task definition alone).
enum class Role { web, worker, scheduled, one_off };

// Any other source_type yields nullopt, and compute_tf does not treat that mapping as a process,
// although it may still be a heroku-scheduler mapping.
std::optional<Role> role_of(const std::string& source_type) {
  if (source_type == "web_dyno") return Role::web;
  if (source_type == "worker_dyno") return Role::worker;
  if (source_type == "scheduled_dyno") return Role::scheduled;
  if (source_type == "one_off_dyno") return Role::one_off;
  return std::nullopt;
}

// One dyno mapping as the writers need it. cpu and memory stay text because they are written
// quoted into the task definition. memory_note is a ready `#` line that is written above the task
// definition when memory was raised.
struct Process {
  Role role;
  std::string name, label, app, cpu, memory, memory_note, image, command;
  // These defaults match the fallbacks process_of passes. grace stays empty unless the mapping has
  // the key, and then service writes no grace period at all.
  long long port = 80, desired = 2;
  std::optional<long long> grace;
  std::string unknown_size;  // a dyno size the mapper did not know: CPU and memory are variables
};

// Reads one mapping with defaults (source name "web", 256 CPU units, 512 MiB). It then adjusts
// memory to what Fargate accepts for the CPU, unless the dyno size is unknown.
Process process_of(const Json& mapping, Role role, std::set<std::string>& labels) {
  Process p{role, {}, {}, {}, {}, {}, {}, {}, {}};
  // For example, "web_api" becomes "web-api". This name is reused in the family, service,
  // container, log group and alarm names.
  p.name = text::replace_all(hcl::text_member(mapping, "source_name", "web"), "_", "-");
  // The label is drawn from the set that compute_tf shares with every process and with the
  // scheduler job labels.
  p.label = hcl::label_for(p.name, labels);
  p.app = hcl::text_member(mapping, "app", "");
  p.cpu = hcl::text_member(mapping, "cpu", "256");
  p.memory = hcl::text_member(mapping, "memory", "512");
  p.image = hcl::text_member(mapping, "container_image", "");
  p.command = hcl::text_member(mapping, "command", "");
  p.port = hcl::whole_member(mapping, "container_port", 80, p.name);
  p.desired = hcl::whole_member(mapping, "desired_count", 2, p.name);
  if (mapping.contains("health_check_grace_period"))
    p.grace = hcl::whole_member(mapping, "health_check_grace_period", 0, p.name);
  p.unknown_size = hcl::text_member(mapping, "unknown_dyno_size", "");
  // With an unknown size, task_definition writes cpu and memory as variables, so no Fargate
  // adjustment is made here.
  if (!p.unknown_size.empty()) return p;
  // If either text does not parse as a whole number, memory is kept as given and no note is
  // written.
  auto cpu_units = hcl::as_whole_number(Json(p.cpu));
  auto memory_mib = hcl::as_whole_number(Json(p.memory));
  if (cpu_units && memory_mib) {
    // If fargate_memory(1024, 512) gave 2048, memory would become "2048" and the note would read
    // "# Memory raised from 512 to 2048 MiB: …". An equal result leaves both untouched.
    const long long raised = fargate_memory(*cpu_units, *memory_mib);
    if (raised != *memory_mib) {
      p.memory_note = "# Memory raised from " + p.memory + " to " + std::to_string(raised) +
                      " MiB: Fargate needs at least " + std::to_string(raised) + " MiB for " + p.cpu +
                      " CPU units";
      p.memory = std::to_string(raised);
    }
  }
  return p;
}

// Turns CR and LF into spaces, so an operator-supplied name or add-on can sit in a `#` comment
// without spilling onto a line that Terraform would parse.
std::string one_line(const std::string& text) {
  return text::replace_all(text::replace_all(text, "\n", " "), "\r", " ");
}

// Writes the log group /ecs/<project>/<name> under the process label. The container's log
// configuration and the execution role's log statement both refer to
// aws_cloudwatch_log_group.<label>.
void log_group(HclWriter& w, const Process& p, long long retention_days) {
  terraform::write_log_group(w, p.label, hcl::interpolated("/ecs/${var.project_name}/", p.name),
                             retention_days, std::nullopt);
  w.blank();
}

// The container gets the app's config vars from Parameter Store and Secrets Manager by name;
// their values never appear in the task definition.
void task_definition(HclWriter& w, const Process& p, const std::vector<ConfigEntry>& config) {
  // The note goes first so that it sits directly above the resource whose memory it explains.
  if (!p.memory_note.empty()) w.raw(p.memory_note);
  if (!p.unknown_size.empty()) {
    // No size is guessed for a dyno the mapper did not know; Terraform asks for both.
    for (const char* what : {"cpu", "memory"}) {
      // For label "web" this declares web_cpu and web_memory, with no default, so apply cannot
      // proceed without values. The cpu and memory attributes below refer to them.
      w.open("variable \"" + p.label + "_" + what + "\"");
      w.attr("description", q(std::string("Fargate ") + what + " of " + p.name + " (Heroku dyno size " +
                              p.unknown_size + " is not known)"));
      w.attr("type", "number");
      w.close();
      w.blank();
    }
  }
  w.open("resource \"aws_ecs_task_definition\" \"" + p.label + "\"");
  w.attr("family", hcl::interpolated("${var.project_name}-", p.name));
  w.attr("network_mode", q("awsvpc"));
  w.attr("requires_compatibilities", "[\"FARGATE\"]");
  w.attr("cpu", p.unknown_size.empty() ? q(p.cpu) : "var." + p.label + "_cpu");
  w.attr("memory", p.unknown_size.empty() ? q(p.memory) : "var." + p.label + "_memory");
  w.attr("execution_role_arn", "aws_iam_role.task_execution.arn");
  w.attr("task_role_arn", "aws_iam_role.task.arn");
  // The container definitions are a jsonencode of a one-element list. open("") starts the
  // container object, and the close() and close("])") at the end finish the object and then the
  // list.
  w.open_attr("container_definitions", "jsonencode([");
  w.open("");
  w.attr("name", q(p.name));
  // The app's own image, pushed to the stack's repository, unless the plan names another.
  w.attr("image",
         p.image.empty() ? "\"${aws_ecr_repository.app.repository_url}:${var.image_tag}\"" : q(p.image));
  w.attr("essential", "true");
  // The command is wrapped in /bin/sh -c so that a Heroku-style command line, shell syntax
  // included, runs as a single string.
  if (!p.command.empty()) w.attr("command", "[\"/bin/sh\", \"-c\", " + q(p.command) + "]");
  // Only web containers get a port mapping and PORT. Workers and scheduled tasks listen on
  // nothing.
  if (p.role == Role::web) {
    w.open_attr("portMappings", "[");
    w.open("");
    w.attr("containerPort", std::to_string(p.port));
    w.close();
    w.close("]");
    // Heroku apps listen on $PORT; the container gets the port its mapping opens.
    w.raw("environment = [{ name = \"PORT\", value = \"" + std::to_string(p.port) + "\" }]");
  }
  // The secrets list is opened on the first entry of this process's app. A process whose app has
  // no config vars therefore gets no empty secrets attribute, and entries of other apps are
  // skipped.
  bool any_config = false;
  for (const auto& entry : config) {
    if (entry.app != p.app) continue;
    if (!any_config) w.open_attr("secrets", "[");
    any_config = true;
    w.raw("{ name = " + q(entry.name) + ", valueFrom = " + config_arn(entry) + " },");
  }
  if (any_config) w.close("]");
  // Logs go to this process's own group in the region variable's region, tagged with the process
  // name.
  terraform::write_log_configuration(
      w, {"aws_cloudwatch_log_group." + p.label + ".name", "var.aws_region", p.name});
  w.close();
  w.close("])");
  w.close();
}

// Shared by services and schedule targets: tasks run in the private subnets under the service
// group, which admits traffic only from the load balancer's group.
void network_configuration(HclWriter& w) {
  w.open("network_configuration");
  w.attr("subnets", "aws_subnet.private[*].id");
  w.attr("security_groups", "[aws_security_group.service.id]");
  w.close();
}

// The name is at most 20 characters of the project, a hyphen and an 11-character part of the
// label, which makes 32 characters in all. The group targets the process's port in the main VPC.
void target_group(HclWriter& w, const Process& p) {
  terraform::write_target_group(
      w, {p.label, "\"${substr(var.project_name, 0, 20)}-" + hcl::aws_name_part(p.label, 11) + "\"",
          std::to_string(p.port), "aws_vpc.main.id", "/", "200-399", std::nullopt});
  w.blank();
}

// The first web service takes the listener's default action; each further one its own path.
// With custom domains the traffic is HTTPS on the domains' certificate, and plain HTTP is only
// a redirect to it, so `http://` links keep working after the DNS cutover.
void listener(HclWriter& w, const Process& first, bool https) {
  w.blank();
  // Without custom domains there is only the HTTP listener, which forwards straight to the first
  // web process's target group.
  if (!https) {
    terraform::write_http_listener(w, terraform::ForwardTo{"aws_lb_target_group." + first.label + ".arn"});
    return;
  }
  w.open("resource \"aws_lb_listener\" \"http\"");
  w.attr("load_balancer_arn", "aws_lb.main.arn");
  w.attr("port", "80");
  w.attr("protocol", q("HTTP"));
  w.open("default_action");
  w.attr("type", q("redirect"));
  w.open("redirect");
  w.attr("port", q("443"));
  w.attr("protocol", q("HTTPS"));
  w.attr("status_code", q("HTTP_301"));
  w.close();
  w.close();
  w.close();
  w.blank();
  w.open("resource \"aws_lb_listener\" \"https\"");
  w.attr("load_balancer_arn", "aws_lb.main.arn");
  w.attr("port", "443");
  w.attr("protocol", q("HTTPS"));
  w.attr("ssl_policy", q(kTlsPolicy));
  // The certificate is taken from the validation resource, so Terraform creates this listener only
  // after the certificate has been validated.
  w.attr("certificate_arn", "aws_acm_certificate_validation.main.certificate_arn");
  w.open("default_action");
  w.attr("type", q("forward"));
  w.attr("target_group_arn", "aws_lb_target_group." + first.label + ".arn");
  w.close();
  w.close();
}

void listener_rule(HclWriter& w, const Process& p, int priority, const std::string& listener) {
  terraform::write_path_rule(w, {p.label,
                                 "aws_lb_listener." + listener + ".arn",
                                 std::to_string(priority),
                                 "aws_lb_target_group." + p.label + ".arn",
                                 {"/" + p.name + "/*"}});
  w.blank();
}

// Writes a Fargate service that runs the process's task definition at its desired count, with
// rollback on failed deployments.
void service(HclWriter& w, const Process& p, const std::string& listener) {
  w.blank();
  w.open("resource \"aws_ecs_service\" \"" + p.label + "\"");
  w.attr("name", hcl::interpolated("${var.project_name}-", p.name));
  w.attr("cluster", "aws_ecs_cluster.main.id");
  w.attr("task_definition", "aws_ecs_task_definition." + p.label + ".arn");
  w.attr("desired_count", std::to_string(p.desired));
  w.attr("launch_type", q("FARGATE"));
  // The grace period is a load balancer health check setting, so it is written only for web
  // services and only when the mapping gave one.
  if (p.role == Role::web && p.grace) w.attr("health_check_grace_period_seconds", std::to_string(*p.grace));
  // A deployment whose tasks keep failing stops and rolls back to the last working one.
  w.open("deployment_circuit_breaker");
  w.attr("enable", "true");
  w.attr("rollback", "true");
  w.close();
  network_configuration(w);
  if (p.role == Role::web) {
    w.open("load_balancer");
    w.attr("target_group_arn", "aws_lb_target_group." + p.label + ".arn");
    w.attr("container_name", q(p.name));
    w.attr("container_port", std::to_string(p.port));
    w.close();
    // The dependency makes Terraform create the listener before the service that registers targets
    // in its target group.
    w.attr("depends_on", "[aws_lb_listener." + listener + "]");
  }
  w.close();
}

// The formation's count is the floor; under load ECS adds tasks up to three times as many.
void autoscaling(HclWriter& w, const Process& p) {
  w.blank();
  w.open("resource \"aws_appautoscaling_target\" \"" + p.label + "\"");
  w.attr("service_namespace", q("ecs"));
  w.attr("resource_id", "\"service/${aws_ecs_cluster.main.name}/${aws_ecs_service." + p.label + ".name}\"");
  w.attr("scalable_dimension", q("ecs:service:DesiredCount"));
  w.attr("min_capacity", std::to_string(p.desired));
  // For example, a desired count of 2 gives capacity 2 to 6. A desired count of 0 gives 0 to 1,
  // because the max keeps the ceiling at least 1.
  w.attr("max_capacity", std::to_string(std::max<long long>(p.desired * 3, 1)));
  w.close();
  w.blank();
  w.open("resource \"aws_appautoscaling_policy\" \"" + p.label + "_cpu\"");
  w.attr("name", hcl::interpolated("${var.project_name}-", p.name + "-cpu"));
  w.attr("policy_type", q("TargetTrackingScaling"));
  for (const char* key : {"service_namespace", "resource_id", "scalable_dimension"})
    w.attr(key, "aws_appautoscaling_target." + p.label + "." + key);
  w.open("target_tracking_scaling_policy_configuration");
  w.attr("target_value", "60");
  w.open("predefined_metric_specification");
  w.attr("predefined_metric_type", q("ECSServiceAverageCPUUtilization"));
  w.close();
  w.close();
  w.close();
}

// CPU of every service, and for web services the 5xx answers of their targets, raise an alarm;
// where it goes (SNS, paging) is the operator's to add to alarm_actions.
void alarms(HclWriter& w, const Process& p) {
  // Each alarm fires after two 300-second periods over its threshold, which is ten minutes.
  // Missing data does not breach, so an idle or stopped service stays quiet.
  auto alarm = [&](const std::string& what, const std::string& metric, const std::string& ns,
                   const std::string& statistic, const std::string& threshold,
                   const std::vector<std::pair<std::string, std::string>>& dimensions) {
    w.blank();
    w.open("resource \"aws_cloudwatch_metric_alarm\" \"" + p.label + "_" + what + "\"");
    w.attr("alarm_name", hcl::interpolated("${var.project_name}-", p.name + "-" + what));
    w.attr("namespace", q(ns));
    w.attr("metric_name", q(metric));
    w.attr("statistic", q(statistic));
    w.attr("period", "300");
    w.attr("evaluation_periods", "2");
    w.attr("threshold", threshold);
    w.attr("comparison_operator", q("GreaterThanThreshold"));
    w.attr("treat_missing_data", q("notBreaching"));
    w.open_attr("dimensions", "{");
    for (const auto& [key, value] : dimensions) w.attr(key, value);
    w.close();
    w.close();
  };
  // Fires when average CPU exceeds 80%. For web services, the second alarm fires when the target
  // 5xx count summed over 5 minutes exceeds 10.
  alarm("cpu", "CPUUtilization", "AWS/ECS", "Average", "80",
        {{"ClusterName", "aws_ecs_cluster.main.name"},
         {"ServiceName", "aws_ecs_service." + p.label + ".name"}});
  if (p.role == Role::web)
    alarm("5xx", "HTTPCode_Target_5XX_Count", "AWS/ApplicationELB", "Sum", "10",
          {{"LoadBalancer", "aws_lb.main.arn_suffix"},
           {"TargetGroup", "aws_lb_target_group." + p.label + ".arn_suffix"}});
}

// The ECS target of an EventBridge schedule: a Fargate task of `p` in the private subnets.
void ecs_target(HclWriter& w, const Process& p) {
  w.attr("arn", "aws_ecs_cluster.main.arn");
  // The scheduler role is the identity that calls RunTask. scheduler_role grants it that right for
  // exactly the collected task families.
  w.attr("role_arn", "aws_iam_role.scheduler.arn");
  w.open("ecs_parameters");
  w.attr("task_definition_arn", "aws_ecs_task_definition." + p.label + ".arn");
  w.attr("launch_type", q("FARGATE"));
  network_configuration(w);
  w.close();
}

// EventBridge Scheduler starts the task on Fargate; the schedule itself is the operator's to set
// (the platform does not say when such a process ran).
void process_schedule(HclWriter& w, const Process& p) {
  w.blank();
  w.open("variable \"" + p.label + "_schedule\"");
  w.attr("description", q("When the " + p.name + " task runs (EventBridge Scheduler expression)"));
  w.attr("type", "string");
  // The default runs the task hourly until the operator sets the variable. The schedule is named
  // by label rather than by process name.
  w.attr("default", q("rate(1 hour)"));
  w.close();
  w.blank();
  w.open("resource \"aws_scheduler_schedule\" \"" + p.label + "\"");
  w.attr("name", "\"${var.project_name}-" + p.label + "\"");
  w.attr("schedule_expression", "var." + p.label + "_schedule");
  w.open("flexible_time_window");
  // With the flexible time window off, each run starts at the expression's exact time.
  w.attr("mode", q("OFF"));
  w.close();
  w.open("target");
  ecs_target(w, p);
  w.close();
  w.close();
}

// Heroku Scheduler jobs are not listed by the platform's API: the operator names them in the
// variable, and each runs its command in a task of the app's `host` process.
void scheduler_jobs(HclWriter& w, const std::string& label, const std::string& addon, const Process& host) {
  w.blank();
  w.raw("# Jobs of the Heroku Scheduler add-on " + one_line(addon) + ", run in " + one_line(host.name) +
        " tasks");
  w.open("variable \"" + label + "\"");
  w.attr("description",
         q("Jobs of " + addon + ": name => { schedule (EventBridge Scheduler expression), command }"));
  w.attr("type", "map(object({ schedule = string, command = string }))");
  w.attr("default", "{}");
  w.close();
  w.blank();
  w.open("resource \"aws_scheduler_schedule\" \"" + label + "\"");
  // One schedule per map key, named job-<key>. With the empty default, no schedule exists until
  // the operator fills in the map.
  w.attr("for_each", "var." + label);
  w.attr("name", "\"${var.project_name}-job-${each.key}\"");
  w.attr("schedule_expression", "each.value.schedule");
  w.open("flexible_time_window");
  w.attr("mode", q("OFF"));
  w.close();
  w.open("target");
  ecs_target(w, host);
  w.open_attr("input", "jsonencode({");
  // The override targets the container by host.name, which is the name task_definition gave that
  // container, and replaces its command with the job's command run by /bin/sh -c.
  w.raw("containerOverrides = [{ name = " + q(host.name) +
        ", command = [\"/bin/sh\", \"-c\", each.value.command] }]");
  w.close("})");
  w.close();
  w.close();
}

// The role EventBridge Scheduler takes to start the scheduled tasks, allowed to run exactly
// those task definitions and to hand them their two roles.
void scheduler_role(HclWriter& w, const std::vector<std::string>& task_labels) {
  w.blank();
  hcl::service_role(w, "scheduler", "scheduler", "scheduler.amazonaws.com");
  std::vector<std::string> families;
  for (const auto& label : task_labels)
    families.push_back("\"${aws_ecs_task_definition." + label + ".arn_without_revision}:*\"");
  w.blank();
  w.open("resource \"aws_iam_role_policy\" \"scheduler_run_task\"");
  w.attr("role", "aws_iam_role.scheduler.id");
  hcl::allow_policy(w, "policy",
                    {{{"Action", q("ecs:RunTask")}, {"Resource", "[" + text::join(families, ", ") + "]"}},
                     {{"Action", q("iam:PassRole")},
                      {"Resource", "[aws_iam_role.task_execution.arn, aws_iam_role.task.arn]"}}});
  w.close();
}

// Every task pulls its image and writes its logs with the execution role; the task role is the
// application's own identity, with no rights until the operator grants some.
void task_roles(HclWriter& w, const std::vector<Process>& processes) {
  w.blank();
  // The ECR statement uses "*" as its resource because ecr:GetAuthorizationToken cannot be limited
  // to a repository.
  hcl::service_role(w, "task_execution", "exec", "ecs-tasks.amazonaws.com");
  std::vector<std::string> log_groups;
  for (const auto& p : processes)
    log_groups.push_back("\"${aws_cloudwatch_log_group." + p.label + ".arn}:*\"");
  std::vector<hcl::Statement> statements{
      {{"Action",
        "[\"ecr:GetAuthorizationToken\", \"ecr:BatchCheckLayerAvailability\", "
        "\"ecr:GetDownloadUrlForLayer\", \"ecr:BatchGetImage\"]"},
       {"Resource", q("*")}}};
  // The log statement is added only when there are processes, so the policy never gets an empty
  // Resource list.
  if (!log_groups.empty())
    statements.push_back({{"Action", "[\"logs:CreateLogStream\", \"logs:PutLogEvents\"]"},
                          {"Resource", "[" + text::join(log_groups, ", ") + "]"}});
  w.blank();
  w.open("resource \"aws_iam_role_policy\" \"task_execution\"");
  w.attr("role", "aws_iam_role.task_execution.id");
  hcl::allow_policy(w, "policy", statements);
  w.close();
  w.blank();
  hcl::service_role(w, "task", "task", "ecs-tasks.amazonaws.com");
}

void cluster_and_load_balancer(HclWriter& w, bool https) {
  // The ECS cluster, the app's image repository and the image_tag variable. The variable has no
  // default, so the tag must be given at apply time.
  terraform::write_ecs_cluster(w, "\"${var.project_name}-cluster\"", std::nullopt);
  w.blank();
  terraform::write_image_repository(w, "app", "var.project_name", hcl::environment_tags("images"));
  w.blank();
  w.open("variable \"image_tag\"");
  w.attr("description", q("Tag of the app's image in the stack's ECR repository (push it before apply)"));
  w.attr("type", "string");
  w.close();
  w.blank();
  // With HTTPS, the load balancer group opens 80, to redirect, and 443 to anyone, plus egress on
  // all protocols. Otherwise it opens only port 80.
  if (https) {
    w.open("resource \"aws_security_group\" \"alb\"");
    w.attr("name_prefix", "\"${var.project_name}-alb-\"");
    w.attr("description", q("HTTPS, and HTTP to redirect, from anywhere to the load balancer"));
    w.attr("vpc_id", "aws_vpc.main.id");
    for (long long port : {80LL, 443LL})
      terraform::write_traffic(w, "ingress", {port, port}, "tcp", {"cidr_blocks", "[\"0.0.0.0/0\"]"});
    terraform::write_traffic(w, "egress", {0, 0}, "-1", {"cidr_blocks", "[\"0.0.0.0/0\"]"});
    w.close();
  } else {
    hcl::security_group(w, "alb", "HTTP from anywhere to the load balancer", {80, 80},
                        {"cidr_blocks", "[\"0.0.0.0/0\"]"});
  }
  w.blank();
  w.open("resource \"aws_lb\" \"main\"");
  w.attr("name", "\"${var.project_name}-alb\"");
  w.attr("internal", "false");
  w.attr("load_balancer_type", q("application"));
  w.attr("subnets", "aws_subnet.public[*].id");
  w.attr("security_groups", "[aws_security_group.alb.id]");
  w.close();
  w.blank();
  // Services accept any TCP port, but only from the load balancer's security group.
  hcl::security_group(w, "service", "Traffic from the load balancer to the services", {0, 65535},
                      {"security_groups", "[aws_security_group.alb.id]"});
}

// Returns retention_days from the settings of the first heroku-logs mapping, defaulting to 30
// days. Later heroku-logs mappings are ignored.
long long log_retention(const Json& mappings) {
  for (const auto& m : mappings)
    if (m.is_object() && hcl::text_member(m, "source_type", "") == "heroku-logs")
      return hcl::whole_member(hcl::settings_of(m), "retention_days", 30, "heroku-logs");
  return 30;
}

}  // namespace

// Only an app_domains entry whose domains member is a non-empty array counts. A missing, non-array
// or empty member does not.
bool has_custom_domains(const Json& mappings) {
  for (const auto& m : mappings)
    if (m.is_object() && hcl::text_member(m, "source_type", "") == "app_domains") {
      auto domains = m.find("domains");
      if (domains != m.end() && domains->is_array() && !domains->empty()) return true;
    }
  return false;
}

std::string compute_tf(const Json& mappings, const std::vector<ConfigEntry>& config) {
  std::set<std::string> labels;  // of task definitions and schedules
  std::vector<Process> processes;
  std::vector<std::pair<std::string, std::string>> job_addons;  // label, add-on name
  for (const auto& mapping : mappings) {
    if (!mapping.is_object()) continue;
    const std::string type = hcl::text_member(mapping, "source_type", "");
    // A mapping matches at most one of these branches. The scheduler label comes from
    // "scheduled_jobs" through the same set as the process labels.
    if (const auto role = role_of(type)) processes.push_back(process_of(mapping, *role, labels));
    if (type == "heroku-scheduler") {
      const std::string addon = hcl::text_member(hcl::settings_of(mapping), "addon", "scheduler");
      job_addons.emplace_back(hcl::label_for("scheduled_jobs", labels), addon);
    }
  }
  // The first web process in plan order takes the listener's default action and hosts the
  // scheduler jobs.
  const Process* first_web = nullptr;
  for (const auto& p : processes)
    if (p.role == Role::web && !first_web) first_web = &p;
  // HTTPS needs a web process: without one no listener is written, even when custom domains exist.
  const bool https = first_web && has_custom_domains(mappings);
  const std::string listener_label = https ? "https" : "http";

  HclWriter w;
  cluster_and_load_balancer(w, https);
  if (first_web) listener(w, *first_web, https);
  task_roles(w, processes);
  const long long retention = log_retention(mappings);
  std::vector<std::string> scheduled_tasks;
  int priority = 0;
  for (const auto& p : processes) {
    const std::string shown = one_line(p.name);
    w.blank();
    switch (p.role) {
      case Role::web:
        w.raw("# ECS Service for " + shown);
        break;
      case Role::worker:
        w.raw("# ECS Service for " + shown + " (worker: no listener)");
        break;
      case Role::scheduled:
        w.raw("# Scheduled ECS task for " + shown + " (EventBridge Scheduler runs it)");
        break;
      case Role::one_off:
        w.raw("# One-off ECS task for " + shown + " (run it with ecs run-task at each release)");
        break;
    }
    if (p.role == Role::web) {
      target_group(w, p);
      // Web processes after the first get a path rule, numbered by how many rules came before
      // them.
      if (&p != first_web) listener_rule(w, p, ++priority, listener_label);
    }
    log_group(w, p, retention);
    task_definition(w, p, config);
    // Scheduled and one-off processes get only a log group and a task definition, plus a schedule
    // for the scheduled ones.
    if (p.role == Role::web || p.role == Role::worker) {
      service(w, p, listener_label);
      autoscaling(w, p);
      alarms(w, p);
    }
    if (p.role == Role::scheduled) {
      process_schedule(w, p);
      scheduled_tasks.push_back(p.label);
    }
  }
  // The first web process hosts the jobs, or else the first process of any role. With no processes
  // at all, each add-on gets only a comment.
  const Process* job_host = first_web ? first_web : (processes.empty() ? nullptr : &processes.front());
  for (const auto& [label, addon] : job_addons) {
    if (!job_host) {
      w.blank();
      w.raw("# The Heroku Scheduler add-on " + one_line(addon) + " has no process to run its jobs in");
      continue;
    }
    scheduler_jobs(w, label, addon, *job_host);
    // The host's label is added at most once, even with several add-ons or when the host is
    // already a scheduled task, so its family appears once in the RunTask policy.
    if (std::find(scheduled_tasks.begin(), scheduled_tasks.end(), job_host->label) == scheduled_tasks.end())
      scheduled_tasks.push_back(job_host->label);
  }
  // The scheduler role is written only when some schedule refers to it.
  if (!scheduled_tasks.empty()) scheduler_role(w, scheduled_tasks);
  return w.str();
}

}  // namespace orvane::migrate::stack
