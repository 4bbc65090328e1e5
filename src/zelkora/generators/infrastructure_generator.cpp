/*
 * Turns a mosaic plan into deployment files: Terraform text built block by block with HclWriter,
 * Kubernetes manifests built as Json and rendered by to_yaml, and a JSON list of service
 * connections. The constructor computes the slugs and connections once, and every write step looks
 * up services by index, so slugs_[i], plan_.zelkorae[i] and the indexes in connections_ all refer
 * to the same service. write_kubernetes lists network-policies.yaml in the kustomization, but only
 * write_networking writes that file. On aws, networking.tf reads each module's security_group_id
 * output, which module_outputs defines.
 */
#include "zelkora/generators/infrastructure_generator.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "core/error.h"
#include "core/fs.h"
#include "core/json.h"
#include "core/text.h"
#include "core/yaml.h"
#include "terraform/ecs_blocks.h"
#include "terraform/hcl_writer.h"
#include "terraform/network_blocks.h"
#include "zelkora/generators/naming.h"
#include "zelkora/generators/scaffold_generator.h"

namespace orvane::zelkora {
namespace {

// Used as the Kubernetes namespace of every manifest and network policy, and as the part-of label
// value.
constexpr const char* kNamespace = "zelkora-mosaic";
// The port as text for HCL and environment values; the JSON manifests use the numeric kServicePort
// instead.
const std::string kPort = std::to_string(kServicePort);

using terraform::HclWriter;

// Values passed to HclWriter::attr are written as raw HCL expressions, so any literal text must go
// through this quoting first.
std::string q(std::string_view s) { return terraform::string_literal(s); }

// Upper-cased identifier of the slug with "_URL" appended; the Terraform environment and the
// Kubernetes ConfigMap both use it, so a service sees the same variable names on either target.
std::string env_name(const std::string& slug) { return text::upper(identifier_for(slug)) + "_URL"; }

// ALB rules route by path: the literal prefix of each endpoint before its first parameter.
std::vector<std::string> path_patterns(const ServiceBoundary& service, const std::string& slug) {
  // Endpoints are kept in the plan's order, and patterns follow that order, so a later cut drops
  // the last prefixes first.
  std::vector<std::string> patterns;
  for (const auto& endpoint : service.api_endpoints) {
    const auto segments = parse_route(endpoint);
    // An endpoint without segments, or one that starts with a parameter, has no literal prefix to
    // route on.
    if (segments.empty() || segments.front().parameter) continue;
    for (const std::string& p : {"/" + segments.front().text, "/" + segments.front().text + "/*"})
      if (std::find(patterns.begin(), patterns.end(), p) == patterns.end()) patterns.push_back(p);
  }
  // When no endpoint has a literal prefix, the service is routed under its own slug.
  if (patterns.empty()) patterns = {"/" + slug, "/" + slug + "/*"};
  // A listener rule takes at most five condition values.
  if (patterns.size() > 4) patterns.resize(4);
  // Three distinct prefixes would give six patterns; the cut keeps four, so only the first two
  // prefixes are routed.
  return patterns;
}

// The shared resources carry the deployment's tags; the VPC and subnets also a name.
const terraform::Tags kSharedTags{"local.tags", {}};
// Adds a Name tag to the shared tags. Terraform, not this code, fills in ${var.project}; for
// example, with project "shop" and suffix "vpc" the tag is "shop-vpc".
terraform::Tags named(const std::string& suffix) {
  return {"merge(local.tags, { Name = \"${var.project}-" + suffix + "\" })", {}};
}

// Lets the service port of `group` in from `source_group`.
void ingress_rule(HclWriter& w, const std::string& label, const std::string& port, const std::string& group,
                  const std::string& source_group, const std::string& description) {
  // Writes a standalone rule rather than an inline block. That lets networking.tf add rules to a
  // module's group from outside the module. The port serves as both from_port and to_port.
  w.open("resource \"aws_security_group_rule\" \"" + label + "\"");
  w.attr("type", q("ingress"));
  w.attr("from_port", port);
  w.attr("to_port", port);
  w.attr("protocol", q("tcp"));
  w.attr("security_group_id", group);
  w.attr("source_security_group_id", source_group);
  w.attr("description", q(description));
  w.close();
}

// Opens `variable "<name>"` with its description (when given), type and default (when given).
void open_variable(HclWriter& w, const std::string& name, const std::string& description,
                   const std::string& type, const std::string& default_value = "") {
  // The block is left open so the caller can add nested blocks such as validation; each caller
  // closes it. An empty default writes no default, which makes the variable required.
  w.open("variable " + q(name));
  if (!description.empty()) w.attr("description", q(description));
  w.attr("type", type);
  if (!default_value.empty()) w.attr("default", default_value);
}

// Writes the shared network: zone lookup, VPC with DNS support, public subnets, internet gateway
// and public route table.
void network(HclWriter& w) {
  terraform::write_availability_zones(w);
  w.blank();
  w.open("resource \"aws_vpc\" \"main\"");
  w.attr("cidr_block", "var.vpc_cidr");
  w.attr("enable_dns_support", "true");
  w.attr("enable_dns_hostnames", "true");
  terraform::write_tags(w, named("vpc"));
  w.close();
  w.blank();
  terraform::write_subnets(
      w, {"public", "cidrsubnet(var.vpc_cidr, 8, count.index)", true, named("public-${count.index}")});
  w.blank();
  terraform::write_internet_gateway(w, kSharedTags);
  w.blank();
  terraform::write_route_table(w, "public", {"gateway_id", "aws_internet_gateway.main.id"}, kSharedTags);
}

// The application load balancer answering 404 for what no service's rule takes.
void load_balancer(HclWriter& w) {
  w.open("resource \"aws_security_group\" \"alb\"");
  w.attr("name", "\"${var.project}-alb\"");
  w.attr("description", q("Public HTTP entry to the services"));
  w.attr("vpc_id", "aws_vpc.main.id");
  // HTTP on port 80 is open to any address. Outbound traffic, with protocol -1 and ports 0 to 0
  // meaning all, is limited to the VPC range where the tasks run.
  terraform::write_traffic(w, "ingress", {80, 80}, "tcp", {"cidr_blocks", "[\"0.0.0.0/0\"]"});
  terraform::write_traffic(w, "egress", {0, 0}, "-1", {"cidr_blocks", "[var.vpc_cidr]"});
  w.attr("tags", "local.tags");
  w.close();
  w.blank();
  w.open("resource \"aws_lb\" \"main\"");
  w.attr("name", "var.project");
  w.attr("load_balancer_type", q("application"));
  w.attr("security_groups", "[aws_security_group.alb.id]");
  w.attr("subnets", "aws_subnet.public[*].id");
  w.attr("tags", "local.tags");
  w.close();
  w.blank();
  // The listener's default action answers 404 with a JSON body; each service module attaches its
  // own path rule to this listener by priority.
  terraform::write_http_listener(
      w, terraform::FixedResponse{"application/json", "{\"detail\": \"Not found\"}", "404"});
}

// The cluster, the service discovery namespace and the role every task starts with.
void cluster(HclWriter& w) {
  terraform::write_ecs_cluster(w, "var.project", kSharedTags);
  w.blank();
  w.open("resource \"aws_service_discovery_private_dns_namespace\" \"main\"");
  w.attr("name", "\"${var.project}.local\"");
  w.attr("vpc", "aws_vpc.main.id");
  w.attr("tags", "local.tags");
  w.close();
  w.blank();
  w.open("resource \"aws_iam_role\" \"task_execution\"");
  w.attr("name", "\"${var.project}-task-execution\"");
  // Each open_attr must be closed with text that mirrors its opener: "jsonencode({" with "})" and
  // "[{" with "}]". Otherwise the HCL is unbalanced.
  w.open_attr("assume_role_policy", "jsonencode({");
  w.attr("Version", q("2012-10-17"));
  w.open_attr("Statement", "[{");
  w.attr("Effect", q("Allow"));
  w.attr("Principal", "{ Service = " + q("ecs-tasks.amazonaws.com") + " }");
  w.attr("Action", q("sts:AssumeRole"));
  w.close("}]");
  w.close("})");
  w.attr("tags", "local.tags");
  w.close();
  w.blank();
  w.open("resource \"aws_iam_role_policy_attachment\" \"task_execution\"");
  w.attr("role", "aws_iam_role.task_execution.name");
  w.attr("policy_arn", q("arn:aws:iam::aws:policy/service-role/AmazonECSTaskExecutionRolePolicy"));
  w.close();
}

// Writes the provider, tags, network, load balancer and cluster, then one module per slug. Each
// module's source ./modules/<slug> matches the directory that write_terraform creates for it.
std::string root_main(const std::vector<std::string>& slugs) {
  HclWriter w;
  terraform::write_aws_provider(w, ">= 1.3", ">= 5.0", "var.region");
  w.blank();
  w.open("locals");
  w.attr("tags", "merge(var.tags, { Project = var.project })");
  w.close();
  w.blank();
  network(w);
  w.blank();
  load_balancer(w);
  w.blank();
  cluster(w);
  for (std::size_t i = 0; i < slugs.size(); ++i) {
    w.blank();
    w.open("module \"" + identifier_for(slugs[i]) + "\"");
    w.attr("source", q("./modules/" + slugs[i]));
    w.attr("region", "var.region");
    w.attr("vpc_id", "aws_vpc.main.id");
    w.attr("vpc_cidr", "var.vpc_cidr");
    w.attr("subnet_ids", "aws_subnet.public[*].id");
    w.attr("cluster_arn", "aws_ecs_cluster.main.arn");
    w.attr("listener_arn", "aws_lb_listener.http.arn");
    // Priorities are 10, 20, 30 and so on by plan index, so no two service rules on the shared
    // listener have the same priority.
    w.attr("listener_priority", std::to_string((i + 1) * 10));
    w.attr("alb_security_group_id", "aws_security_group.alb.id");
    w.attr("execution_role_arn", "aws_iam_role.task_execution.arn");
    w.attr("namespace_id", "aws_service_discovery_private_dns_namespace.main.id");
    w.attr("namespace_name", "aws_service_discovery_private_dns_namespace.main.name");
    w.attr("image_tag", "var.image_tag");
    w.attr("tags", "local.tags");
    w.close();
  }
  return w.file_text();
}

// The root variables: each has a default except where noted, and project carries a validation
// block.
std::string root_variables() {
  HclWriter w;
  open_variable(w, "region", "AWS region of the deployment", "string", q("us-east-1"));
  w.close();
  w.blank();
  open_variable(w, "project", "Name prefix of the shared resources (at most 28 characters)", "string",
                q("zelkora-mosaic"));
  w.open("validation");
  // The validation block is nested inside the project variable, which is why two closes follow it.
  // The regex admits 1 to 28 lower-case letters, digits or dashes.
  w.attr("condition", "can(regex(\"^[a-z0-9-]{1,28}$\", var.project))");
  w.attr("error_message", q("project must be 1 to 28 lower-case letters, digits or dashes."));
  w.close();
  w.close();
  w.blank();
  open_variable(w, "vpc_cidr", "Address range of the VPC", "string", q("10.40.0.0/16"));
  w.close();
  w.blank();
  open_variable(w, "image_tag", "Image tag every service runs", "string", q("latest"));
  w.close();
  w.blank();
  open_variable(w, "tags", "Tags added to every resource", "map(string)", "{}");
  w.close();
  return w.file_text();
}

// Maps each slug to its module's repository_url output; the key is the quoted slug, and the module
// name is its identifier.
std::string root_outputs(const std::vector<std::string>& slugs) {
  HclWriter w;
  terraform::write_output(w, "load_balancer_dns_name", "aws_lb.main.dns_name");
  w.blank();
  w.open("output \"repository_urls\"");
  w.open_attr("value", "{");
  for (const auto& slug : slugs) w.attr(q(slug), "module." + identifier_for(slug) + ".repository_url");
  w.close();
  w.close();
  return w.file_text();
}

// Every service module gets the same variable file; only main.tf differs between modules.
std::string module_variables() {
  HclWriter w;
  // The root module passes the first eleven; the others keep their defaults unless it says.
  const std::vector<std::array<std::string, 3>> vars = {{"region", "string", ""},
                                                        {"vpc_id", "string", ""},
                                                        {"vpc_cidr", "string", ""},
                                                        {"subnet_ids", "list(string)", ""},
                                                        {"cluster_arn", "string", ""},
                                                        {"listener_arn", "string", ""},
                                                        {"listener_priority", "number", ""},
                                                        {"alb_security_group_id", "string", ""},
                                                        {"execution_role_arn", "string", ""},
                                                        {"namespace_id", "string", ""},
                                                        {"namespace_name", "string", ""},
                                                        {"image_tag", "string", q("latest")},
                                                        {"cpu", "number", "256"},
                                                        {"memory", "number", "512"},
                                                        {"desired_count", "number", "2"},
                                                        {"tags", "map(string)", "{}"}};
  // Entries with an empty default get no default attribute, so the eleven connection inputs must
  // be passed by the root module.
  for (const auto& [name, type, default_value] : vars) {
    open_variable(w, name, "", type, default_value);
    w.close();
    w.blank();
  }
  return w.file_text();
}

// The service's image repository, logs, security group and load balancer routing.
void service_entry(HclWriter& w, const ServiceBoundary& service, const std::string& slug,
                   const std::string& tg) {
  // Each resource is labelled "service". Terraform addresses resources per module, so every
  // service module can use the same labels.
  terraform::write_image_repository(w, "service", "local.name", kSharedTags);
  w.blank();
  terraform::write_log_group(w, "service", "\"/ecs/${local.name}\"", 30, kSharedTags);
  w.blank();
  w.open("resource \"aws_security_group\" \"service\"");
  w.attr("name", "\"${local.name}-tasks\"");
  w.attr("description", q("Tasks of one service"));
  w.attr("vpc_id", "var.vpc_id");
  terraform::write_traffic(w, "egress", {0, 0}, "-1", {"cidr_blocks", "[\"0.0.0.0/0\"]"});
  w.attr("tags", "local.tags");
  w.close();
  w.blank();
  // Only the load balancer's group may reach the task port; service-to-service rules are added
  // separately in networking.tf.
  ingress_rule(w, "from_load_balancer", "local.port", "aws_security_group.service.id",
               "var.alb_security_group_id", "Load balancer to the service");
  w.blank();
  // The load balancer health-checks /health on the service port and expects a 200 response.
  terraform::write_target_group(
      w, {"service", q(tg), "local.port", "var.vpc_id", "/health", "200", kSharedTags});
  w.blank();
  // The rule forwards the service's path patterns to its target group at the priority chosen by
  // the root module.
  terraform::write_path_rule(w, {"service", "var.listener_arn", "var.listener_priority",
                                 "aws_lb_target_group.service.arn", path_patterns(service, slug)});
  w.blank();
  // Registers an A record for each task under local.name. Callers therefore reach it as
  // <name>.<namespace_name>, the host that module_main writes into its dependents' URLs.
  w.open("resource \"aws_service_discovery_service\" \"service\"");
  w.attr("name", "local.name");
  w.open("dns_config");
  w.attr("namespace_id", "var.namespace_id");
  w.open("dns_records");
  w.attr("ttl", "10");
  w.attr("type", q("A"));
  w.close();
  w.close();
  w.close();
}

// The Fargate task definition and the service running it behind the load balancer.
void service_tasks(HclWriter& w) {
  // The image comes from this module's own ECR repository at var.image_tag. The container name and
  // port here must match the load_balancer block of the ECS service below.
  w.open("resource \"aws_ecs_task_definition\" \"service\"");
  w.attr("family", "local.name");
  w.attr("requires_compatibilities", "[\"FARGATE\"]");
  w.attr("network_mode", q("awsvpc"));
  w.attr("cpu", "var.cpu");
  w.attr("memory", "var.memory");
  w.attr("execution_role_arn", "var.execution_role_arn");
  w.open_attr("container_definitions", "jsonencode([{");
  w.attr("name", "local.name");
  w.attr("image", "\"${aws_ecr_repository.service.repository_url}:${var.image_tag}\"");
  w.attr("essential", "true");
  w.attr("portMappings", "[{ containerPort = local.port, protocol = \"tcp\" }]");
  w.attr("environment", "local.environment");
  terraform::write_log_configuration(w, {"aws_cloudwatch_log_group.service.name", "var.region", "ecs"});
  w.close("}])");
  w.attr("tags", "local.tags");
  w.close();
  w.blank();
  w.open("resource \"aws_ecs_service\" \"service\"");
  w.attr("name", "local.name");
  w.attr("cluster", "var.cluster_arn");
  w.attr("task_definition", "aws_ecs_task_definition.service.arn");
  w.attr("desired_count", "var.desired_count");
  w.attr("launch_type", q("FARGATE"));
  w.open("network_configuration");
  w.attr("subnets", "var.subnet_ids");
  w.attr("security_groups", "[aws_security_group.service.id]");
  w.attr("assign_public_ip", "true");
  w.close();
  w.open("load_balancer");
  w.attr("target_group_arn", "aws_lb_target_group.service.arn");
  w.attr("container_name", "local.name");
  w.attr("container_port", "local.port");
  w.close();
  w.open("service_registries");
  w.attr("registry_arn", "aws_service_discovery_service.service.arn");
  w.close();
  // Makes the service wait for the listener rule, so its target group is attached to the load
  // balancer before tasks register with it.
  w.attr("depends_on", "[aws_lb_listener_rule.service]");
  w.attr("tags", "local.tags");
  w.close();
}

// Writes the module's locals (name, port, environment, tags), then the entry resources and the
// tasks that use them.
std::string module_main(const ServiceBoundary& service, const std::string& slug, std::size_t index,
                        const std::vector<std::string>& dependency_slugs) {
  // Dependents build their URLs with truncated(dep, 40) as well. A caller's URL host therefore
  // equals the discovery name of the service it calls.
  const std::string name = truncated(slug, 40);
  // Target group names are limited to 32 characters; the index keeps cut names apart.
  const std::string tg = truncated("tg" + std::to_string(index + 1) + "-" + slug, 32);
  HclWriter w;
  terraform::write_terraform_requirements(w, "", "");
  w.blank();
  w.open("locals");
  w.attr("name", q(name));
  w.attr("service_name", q(service.name));
  w.attr("port", kPort);
  w.open_attr("environment", "[");
  // Environment entries are written as raw HCL objects, one per line, each ending with a comma
  // inside the list.
  w.raw("{ name = \"SERVICE_NAME\", value = local.service_name },");
  w.raw("{ name = \"PORT\", value = tostring(local.port) },");
  for (const auto& dep : dependency_slugs)
    w.raw("{ name = " + q(env_name(dep)) + ", value = \"http://" + truncated(dep, 40) +
          ".${var.namespace_name}:" + kPort + "\" },");
  w.close("]");
  w.attr("tags", "merge(var.tags, { Service = local.service_name })");
  w.close();
  w.blank();
  service_entry(w, service, slug, tg);
  w.blank();
  service_tasks(w);
  return w.file_text();
}

// The three outputs are read by the root outputs and by networking.tf.
std::string module_outputs() {
  HclWriter w;
  terraform::write_output(w, "security_group_id", "aws_security_group.service.id");
  w.blank();
  terraform::write_output(w, "repository_url", "aws_ecr_repository.service.repository_url");
  w.blank();
  terraform::write_output(w, "service_name", "aws_ecs_service.service.name");
  return w.file_text();
}

// Each document is preceded by a "---" line, giving a multi-document YAML file; an empty list
// yields an empty string.
std::string yaml_documents(const std::vector<Json>& docs) {
  std::string out;
  for (const auto& doc : docs) out += "---\n" + to_yaml(doc);
  return out;
}

// The name label holds the full slug, not the truncated object name. Selectors and network
// policies match on it.
Json labels(const std::string& slug) {
  return {{"app.kubernetes.io/name", slug}, {"app.kubernetes.io/part-of", kNamespace}};
}

}  // namespace

// When two services share a name, emplace keeps the first index, so dependencies resolve to the
// earlier one. Unknown names and self-references are skipped, and the set drops repeated pairs.
// For example, service 0 depending on [B, B, itself, X] with B at index 1 yields only (0, 1).
std::vector<ServiceConnection> service_connections(const MosaicPlan& plan) {
  std::map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < plan.zelkorae.size(); ++i) index.emplace(plan.zelkorae[i].name, i);
  std::vector<ServiceConnection> out;
  std::set<std::pair<std::size_t, std::size_t>> seen;
  for (std::size_t i = 0; i < plan.zelkorae.size(); ++i) {
    for (const auto& dep : plan.zelkorae[i].dependencies) {
      auto it = index.find(dep);
      if (it == index.end() || it->second == i) continue;
      if (seen.insert({i, it->second}).second) out.push_back({i, it->second});
    }
  }
  return out;
}

// The members are set before the target is checked. plan_ is a reference, so the plan must outlive
// the generator.
InfrastructureGenerator::InfrastructureGenerator(const MosaicPlan& plan, std::string target,
                                                 std::filesystem::path output)
    : plan_(plan),
      target_(std::move(target)),
      output_(std::move(output)),
      slugs_(service_slugs(plan)),
      connections_(service_connections(plan)) {
  const auto& known = infrastructure_targets();
  if (std::find(known.begin(), known.end(), target_) == known.end())
    throw InvalidValueError("Unsupported target: " + target_);
}

// Returns the relative path so each step can list what it wrote.
std::string InfrastructureGenerator::write(const std::string& relative, const std::string& content) const {
  fs::write_file(output_ / relative, content);
  return relative;
}

// For non-aws targets this returns an empty list. For each service, its dependencies are gathered
// by scanning all connections for those it makes.
std::vector<std::string> InfrastructureGenerator::write_terraform() const {
  std::vector<std::string> files;
  if (!has_terraform()) return files;
  files.push_back(write("terraform/main.tf", root_main(slugs_)));
  files.push_back(write("terraform/variables.tf", root_variables()));
  files.push_back(write("terraform/outputs.tf", root_outputs(slugs_)));
  for (std::size_t i = 0; i < slugs_.size(); ++i) {
    std::vector<std::string> deps;
    for (const auto& c : connections_)
      if (c.from == i) deps.push_back(slugs_[c.to]);
    const std::string dir = "terraform/modules/" + slugs_[i] + "/";
    files.push_back(write(dir + "main.tf", module_main(plan_.zelkorae[i], slugs_[i], i, deps)));
    files.push_back(write(dir + "variables.tf", module_variables()));
    files.push_back(write(dir + "outputs.tf", module_outputs()));
  }
  return files;
}

std::vector<std::string> InfrastructureGenerator::write_kubernetes() const {
  std::vector<std::string> files;
  files.push_back(write(
      "kubernetes/namespace.yaml",
      yaml_documents({{{"apiVersion", "v1"}, {"kind", "Namespace"}, {"metadata", {{"name", kNamespace}}}}})));
  Json resources = Json::array({"namespace.yaml"});
  for (std::size_t i = 0; i < slugs_.size(); ++i) {
    // Kubernetes object names are cut to 63 characters; selectors and labels keep the full slug.
    const std::string name = truncated(slugs_[i], 63);
    const ServiceBoundary& service = plan_.zelkorae[i];
    Json config = {{"SERVICE_NAME", service.name}, {"PORT", kPort}};
    for (const auto& c : connections_)
      if (c.from == i) config[env_name(slugs_[c.to])] = "http://" + truncated(slugs_[c.to], 63) + ":" + kPort;
    const Json meta = {{"name", name}, {"namespace", kNamespace}, {"labels", labels(slugs_[i])}};
    const Json selector = {{"app.kubernetes.io/name", slugs_[i]}};
    // The probe port "http" refers to the named container port declared below.
    const Json probe = {{"httpGet", {{"path", "/health"}, {"port", "http"}}}, {"periodSeconds", 10}};
    Json container = {{"name", name},
                      {"image", slugs_[i] + ":latest"},
                      {"ports", Json::array({{{"name", "http"}, {"containerPort", kServicePort}}})},
                      {"envFrom", Json::array({{{"configMapRef", {{"name", name + "-config"}}}}})},
                      {"readinessProbe", probe},
                      {"livenessProbe", probe},
                      {"resources",
                       {{"requests", {{"cpu", "250m"}, {"memory", "256Mi"}}},
                        {"limits", {{"cpu", "500m"}, {"memory", "512Mi"}}}}}};
    Json config_meta = meta;
    // The ConfigMap is named "<name>-config", the name the container's envFrom refers to.
    config_meta["name"] = name + "-config";
    std::vector<Json> docs = {
        {{"apiVersion", "v1"}, {"kind", "ConfigMap"}, {"metadata", config_meta}, {"data", config}},
        {{"apiVersion", "apps/v1"},
         {"kind", "Deployment"},
         {"metadata", meta},
         {"spec",
          {{"replicas", 2},
           {"selector", {{"matchLabels", selector}}},
           {"template",
            {{"metadata", {{"labels", labels(slugs_[i])}}},
             {"spec", {{"containers", Json::array({container})}}}}}}}},
        {{"apiVersion", "v1"},
         {"kind", "Service"},
         {"metadata", meta},
         {"spec",
          {{"selector", selector},
           {"ports", Json::array({{{"name", "http"}, {"port", kServicePort}, {"targetPort", "http"}}})}}}}};
    files.push_back(write("kubernetes/" + slugs_[i] + ".yaml", yaml_documents(docs)));
    resources.push_back(slugs_[i] + ".yaml");
  }
  // network-policies.yaml is listed here, but write_networking writes it, so both steps must run
  // for the kustomization to resolve.
  resources.push_back("network-policies.yaml");
  files.push_back(
      write("kubernetes/kustomization.yaml", to_yaml({{"apiVersion", "kustomize.config.k8s.io/v1beta1"},
                                                      {"kind", "Kustomization"},
                                                      {"namespace", kNamespace},
                                                      {"resources", resources}})));
  return files;
}

// Writes the connection list, the Kubernetes network policies and, on aws, the security group
// rules, all from the same connections_.
std::vector<std::string> InfrastructureGenerator::write_networking() const {
  std::vector<std::string> files;
  Json edges = Json::array();
  for (const auto& c : connections_)
    edges.push_back({{"from", plan_.zelkorae[c.from].name},
                     {"to", plan_.zelkorae[c.to].name},
                     {"port", kServicePort},
                     {"protocol", "tcp"}});
  Json external = Json::array();
  std::set<std::string> names;
  for (const auto& s : plan_.zelkorae) names.insert(s.name);
  // Dependencies naming no service in the plan are reported once per occurrence, with no removal
  // of repeats. A self-dependency is never reported, because the service's own name is in the set.
  for (const auto& s : plan_.zelkorae)
    for (const auto& d : s.dependencies)
      if (!names.count(d)) external.push_back({{"from", s.name}, {"to", d}});
  files.push_back(write(
      "networking/service-connections.json",
      to_document(Json{{"target", target_}, {"connections", edges}, {"unresolved_dependencies", external}}) +
          "\n"));

  // Default deny, then each service admits the load balancer / ingress and the services that call it.
  std::vector<Json> policies = {
      {{"apiVersion", "networking.k8s.io/v1"},
       {"kind", "NetworkPolicy"},
       {"metadata", {{"name", "default-deny-ingress"}, {"namespace", kNamespace}}},
       {"spec", {{"podSelector", Json::object()}, {"policyTypes", Json::array({"Ingress"})}}}}};
  // Each service admits the services that call it, plus pods in the ingress-nginx namespace, and
  // only on the service port.
  for (std::size_t i = 0; i < slugs_.size(); ++i) {
    Json from = Json::array();
    for (const auto& c : connections_)
      if (c.to == i)
        from.push_back({{"podSelector", {{"matchLabels", {{"app.kubernetes.io/name", slugs_[c.from]}}}}}});
    from.push_back(
        {{"namespaceSelector", {{"matchLabels", {{"kubernetes.io/metadata.name", "ingress-nginx"}}}}}});
    policies.push_back(
        {{"apiVersion", "networking.k8s.io/v1"},
         {"kind", "NetworkPolicy"},
         {"metadata", {{"name", truncated(slugs_[i], 55) + "-ingress"}, {"namespace", kNamespace}}},
         {"spec",
          {{"podSelector", {{"matchLabels", {{"app.kubernetes.io/name", slugs_[i]}}}}},
           {"policyTypes", Json::array({"Ingress"})},
           {"ingress",
            Json::array({{{"from", from},
                          {"ports", Json::array({{{"port", kServicePort}, {"protocol", "TCP"}}})}}})}}}});
  }
  files.push_back(write("kubernetes/network-policies.yaml", yaml_documents(policies)));

  // Each connection lets the caller module's security group into the callee module's group on the
  // service port; the rule label is "<from>_to_<to>".
  if (has_terraform()) {
    HclWriter w;
    w.raw("# Service-to-service calls allowed by the plan's dependencies.");
    for (const auto& c : connections_) {
      const std::string from = identifier_for(slugs_[c.from]), to = identifier_for(slugs_[c.to]);
      w.blank();
      ingress_rule(w, from + "_to_" + to, kPort, "module." + to + ".security_group_id",
                   "module." + from + ".security_group_id", slugs_[c.from] + " calls " + slugs_[c.to]);
    }
    files.push_back(write("terraform/networking.tf", w.file_text()));
  }
  // Only gcp and azure get the README; aws and kubernetes get none.
  if (target_ == "gcp" || target_ == "azure")
    files.push_back(write("README.md", "# Infrastructure for " + text::upper(target_) + "\n\n" +
                                           cloud_not_generated_note(target_) + "\n"));
  return files;
}

// Any target other than "gcp" is named AKS in the note.
std::string cloud_not_generated_note(const std::string& target) {
  const std::string cluster = target == "gcp" ? "GKE" : "AKS";
  return "Cloud-specific infrastructure is not generated for the " + target +
         " target. The Kubernetes manifests in kubernetes/ (apply with `kubectl apply -k kubernetes/`) and "
         "the "
         "network rules in networking/ run on any cluster, including " +
         cluster + "; create the cluster, registry and load balancer with your own tooling.";
}

}  // namespace orvane::zelkora
