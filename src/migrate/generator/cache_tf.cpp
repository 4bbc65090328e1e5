#include "migrate/generator/hcl_parts.h"
#include "migrate/generator/stack_files.h"

namespace orvane::migrate::stack {

using hcl::q;
using hcl::setting;
using terraform::HclWriter;

// A replication group even for one node, so that production's failover and Multi-AZ are
// settings of the same resource. Data is encrypted at rest and in transit, as Heroku Redis
// connections are TLS too.
std::string cache_tf(const Json& mapping) {
  const Json settings = hcl::settings_of(mapping);
  const long long port = hcl::whole_member(settings, "port", 6379, "heroku-redis");
  HclWriter w;
  hcl::security_group(w, "redis", "Redis from the services", {port, port},
                      {"security_groups", "[aws_security_group.service.id]"});
  w.blank();
  hcl::private_subnet_group(w, "aws_elasticache_subnet_group", "redis");
  w.blank();
  w.open("resource \"aws_elasticache_replication_group\" \"redis\"");
  w.attr("replication_group_id", "\"${var.project_name}-redis\"");
  w.attr("description", "\"Redis for ${var.project_name}\"");
  w.attr("engine", q("redis"));
  w.attr("engine_version", setting(settings, "engine_version", q("6.2")));
  w.attr("node_type", setting(settings, "node_type", q("cache.t3.micro")));
  w.attr("num_cache_clusters", setting(settings, "num_cache_nodes", "1"));
  w.attr("port", std::to_string(port));
  w.attr("automatic_failover_enabled", setting(settings, "automatic_failover", "false"));
  w.attr("multi_az_enabled", setting(settings, "multi_az", "false"));
  if (hcl::has_setting(settings, "snapshot_retention"))
    w.attr("snapshot_retention_limit", setting(settings, "snapshot_retention", "0"));
  w.attr("at_rest_encryption_enabled", "true");
  w.attr("transit_encryption_enabled", "true");
  w.attr("subnet_group_name", "aws_elasticache_subnet_group.redis.name");
  w.attr("security_group_ids", "[aws_security_group.redis.id]");
  w.close();
  return w.str();
}

}  // namespace orvane::migrate::stack
