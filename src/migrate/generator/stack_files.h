#pragma once
/// The files of the migration stack beyond providers, variables, database, storage and outputs:
/// the network, the services, the cache, DNS and the app's configuration.
#include <string>
#include <vector>

#include "core/json.h"
#include "scanners/secret_names.h"

namespace orvane::migrate::stack {

/// One config var of an app as the stack keeps it: its name, the label of its resources and
/// variable, and the store the secret rules chose.
struct ConfigEntry {
  std::string app, name, label;
  scanners::ConfigVarPlacement placement;
};

/// The config vars of every `app_config_vars` entry, in plan order, with unique labels.
std::vector<ConfigEntry> config_entries(const Json& mappings);
/// Parameter Store parameters and Secrets Manager secrets for `entries` without their values,
/// the execution role's right to read them and the output `config_stores` that names them.
std::string config_tf(const std::vector<ConfigEntry>& entries);
/// The script that puts the values of `app`'s config vars into those stores after apply, from
/// the environment or the Heroku API; DATABASE_URL built from the stack's database when
/// `database`, the Redis URLs from its cache when `cache`.
std::string put_config_script(const std::string& app, bool database, bool cache);
/// The ARN a container definition's `valueFrom` names for `entry`.
std::string config_arn(const ConfigEntry& entry);

/// VPC, two public and two private subnets, internet gateway, NAT gateway and route tables.
std::string vpc_tf();
/// ECS cluster, load balancer with a listener and a target group per web service, security
/// groups, execution and task roles, log groups, task definitions, services and schedules.
/// Throws InvalidValueError for a port or count that is not a whole number.
std::string compute_tf(const Json& mappings, const std::vector<ConfigEntry>& config);
/// True when some `app_domains` entry names a custom domain: the stack then serves HTTPS on an
/// ACM certificate for them (dns.tf) and redirects HTTP to it.
bool has_custom_domains(const Json& mappings);
/// ElastiCache Redis sized by the plan's cache mapping.
std::string cache_tf(const Json& mapping);
/// Route 53 zones and alias records to the load balancer for the `app_domains` entries, and one
/// ACM certificate for all of them, validated by DNS records in those zones.
std::string dns_tf(const Json& mappings);
/// The hosted zone a hostname belongs in: its last two labels, three under a two-letter country
/// code with a generic second level (example.co.uk); "" for a name of one label.
std::string dns_zone_of(const std::string& hostname);

}  // namespace orvane::migrate::stack
