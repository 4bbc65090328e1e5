#pragma once
/// AWS Database Migration Service replication tasks and their table statistics (JSON 1.1).
#include <optional>

#include "aws/protocols.h"

namespace orvane::aws {

/// Full-load figures of a replication task.
struct ReplicationTaskStats {
  int full_load_progress_percent = 0;
  long long elapsed_time_millis = 0;
  int tables_loaded = 0;
  int tables_loading = 0;
  int tables_queued = 0;
  int tables_errored = 0;
};

struct ReplicationTask {
  std::string arn;
  std::string identifier;
  std::string status;  ///< "creating", "ready", "starting", "running", "stopping", "stopped", "failed", ...
  std::string migration_type;  ///< "full-load", "cdc", "full-load-and-cdc"
  std::string stop_reason;     ///< e.g. "Stop Reason FULL_LOAD_ONLY_FINISHED"
  std::string last_failure_message;
  std::string replication_instance_arn;
  std::string source_endpoint_arn;
  std::string target_endpoint_arn;
  ReplicationTaskStats stats;
};

/// The last connection test between a replication instance and an endpoint.
struct EndpointConnection {
  std::string endpoint_identifier;
  std::string status;  ///< "testing", "successful", "failed", "deleting"
  std::string last_failure_message;
};

/// One table of a task as DMS counts it.
struct TableStatistics {
  std::string schema_name;
  std::string table_name;
  std::string table_state;  ///< "Before load", "Full load", "Table completed", "Table error", ...
  long long full_load_rows = 0;
  long long full_load_error_rows = 0;
  long long inserts = 0;
  long long updates = 0;
  long long deletes = 0;
  std::string validation_state;  ///< "Validated", "Mismatched records", "Not enabled", ...
  long long validation_failed_records = 0;
};

/// StartReplicationTask's start types.
enum class StartType { start_replication, resume_processing, reload_target };

class DmsClient {
 public:
  explicit DmsClient(std::shared_ptr<Session> session);

  /// The task with this identifier, or nullopt when the region has none.
  std::optional<ReplicationTask> find_task(const std::string& identifier);
  /// The task with this ARN; throws the service's error when it does not exist.
  ReplicationTask describe_task(const std::string& arn);
  /// StartReplicationTask; returns the task as the answer describes it.
  ReplicationTask start_task(const std::string& arn, StartType type);
  /// TestConnection: starts testing whether the instance reaches the endpoint.
  EndpointConnection test_connection(const std::string& instance_arn, const std::string& endpoint_arn);
  /// The connection between the instance and the endpoint as DescribeConnections shows it, or
  /// nullopt when none was tested.
  std::optional<EndpointConnection> describe_connection(const std::string& instance_arn,
                                                        const std::string& endpoint_arn);
  /// DescribeTableStatistics over every page.
  std::vector<TableStatistics> table_statistics(const std::string& arn);

  JsonClient& raw() { return client_; }

 private:
  std::vector<ReplicationTask> describe_tasks(const std::string& filter, const std::string& value);
  JsonClient client_;
};

}  // namespace orvane::aws
