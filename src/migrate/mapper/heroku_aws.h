#pragma once
/// The Heroku-to-AWS service mapper: fixed tables that decide, per Heroku app, where dynos,
/// Postgres, Redis, domains, config vars, logs and metrics go on AWS for the user's environment.
#include <memory>
#include <string>
#include <vector>

#include "migrate/models/migration_model.h"

namespace orvane::migrate {

/// A candidate target for one dyno.
struct AWSServiceOption {
  std::string service_name;
  double confidence = 0.0;
  std::string cost_impact;
  std::string notes;
  Json configuration_transformations = Json::object();
  std::vector<std::string> manual_steps;
};

/// What a process type becomes on AWS: "web" (a service behind the load balancer), "scheduled"
/// (scheduler or cron types: a task started on a timetable), "one_off" (release: a task run per
/// deploy) or "worker" (every other type: a service without a listener).
std::string process_role(const std::string& process_type);

/// Memory (MB) and CPU count of a Heroku dyno size, and the CPU share as Fargate units (1024 a
/// vCPU; the shared-CPU sizes get a quarter or half of one). Sizes compare case-insensitively
/// (the API sends "Standard-2X"); an unknown size counts as standard-1x with `known` false.
struct DynoSize {
  int memory_mb;
  int cpu;
  int fargate_cpu = 256;
  bool known = true;
};
DynoSize dyno_size(const std::string& size);

/// The memory Fargate accepts with one CPU size: `min_memory` to `max_memory` in steps of `step`.
struct FargateCpuSize {
  long long cpu, min_memory, max_memory, step;
  /// The least accepted memory not below `memory` (`min_memory` for less, unchecked above max).
  long long memory_for(long long memory) const {
    return memory <= min_memory ? min_memory : min_memory + (memory - min_memory + step - 1) / step * step;
  }
};
/// Fargate's CPU sizes, smallest first.
const std::vector<FargateCpuSize>& fargate_cpu_sizes();

/// A CPU/memory pair Fargate accepts.
struct FargateSize {
  long long cpu, memory;
};
/// The smallest Fargate size with at least the dyno's CPU share and memory; the largest Fargate
/// size when the dyno is bigger than any.
FargateSize fargate_size(const DynoSize& size);

/// The tier of an add-on plan: the API names plans "{service}:{tier}" (heroku-postgresql:standard-8),
/// the tables list tiers; a plan without a colon is its own tier.
std::string plan_tier(const std::string& plan);

/// Base RDS instance class of a Heroku Postgres plan, with or without its service prefix
/// (db.t3.small for unknown plans).
std::string rds_instance_class(const std::string& plan);
/// The class one step up, as production uses it.
std::string raise_instance_class(const std::string& instance_class);

/// The BaseMapper from Heroku to AWS.
class HerokuAWSMapper : public BaseMapper {
 public:
  /// Mappings app by app (compute, database, cache, DNS, config, monitoring). A target other
  /// than AWS throws InvalidValueError "This mapper only supports AWS as target provider".
  std::vector<ServiceMapping> map_infrastructure(const InfrastructureSnapshot& source_snapshot,
                                                 CloudProvider target_provider,
                                                 const UserPreferences& user_preferences) override;

  /// A new mapper's mappings with AWS as target.
  static std::vector<ServiceMapping> get_mapping_recommendations(const InfrastructureSnapshot& snapshot,
                                                                 const UserPreferences& preferences);
};

/// A new mapper.
std::unique_ptr<HerokuAWSMapper> create_heroku_aws_mapper();

}  // namespace orvane::migrate
