/*
 * Wraps the DMS JSON calls in typed results. Each public method sends one operation through the
 * shared JsonClient, and the paging loops repeat it with each answer's Marker until an empty one
 * comes back. read_task and read_connection turn answer objects into ReplicationTask and
 * EndpointConnection, and start_type_value turns StartType into its wire string. find_task and
 * describe_task both go through describe_tasks with a server-side filter, then compare the field
 * again themselves so only an exact match is returned.
 */
#include "aws/dms.h"

#include "core/json_fields.h"

namespace orvane::aws {

namespace {

// ElapsedTimeMillis stays a long long, while the other counters are narrowed to int; when
// ReplicationTaskStats is missing or not an object, every stats field keeps its zero default.
ReplicationTask read_task(const Json& t) {
  ReplicationTask task;
  task.arn = fields::text_or(t, "ReplicationTaskArn");
  task.identifier = fields::text_or(t, "ReplicationTaskIdentifier");
  task.status = fields::text_or(t, "Status");
  task.migration_type = fields::text_or(t, "MigrationType");
  task.stop_reason = fields::text_or(t, "StopReason");
  task.last_failure_message = fields::text_or(t, "LastFailureMessage");
  task.replication_instance_arn = fields::text_or(t, "ReplicationInstanceArn");
  task.source_endpoint_arn = fields::text_or(t, "SourceEndpointArn");
  task.target_endpoint_arn = fields::text_or(t, "TargetEndpointArn");
  if (auto s = t.find("ReplicationTaskStats"); s != t.end() && s->is_object()) {
    task.stats.full_load_progress_percent =
        static_cast<int>(fields::integer_or(*s, "FullLoadProgressPercent"));
    task.stats.elapsed_time_millis = fields::integer_or(*s, "ElapsedTimeMillis");
    task.stats.tables_loaded = static_cast<int>(fields::integer_or(*s, "TablesLoaded"));
    task.stats.tables_loading = static_cast<int>(fields::integer_or(*s, "TablesLoading"));
    task.stats.tables_queued = static_cast<int>(fields::integer_or(*s, "TablesQueued"));
    task.stats.tables_errored = static_cast<int>(fields::integer_or(*s, "TablesErrored"));
  }
  return task;
}

EndpointConnection read_connection(const Json& c) {
  return {fields::text_or(c, "EndpointIdentifier"), fields::text_or(c, "Status"),
          fields::text_or(c, "LastFailureMessage")};
}

// Maps each StartType to its StartReplicationTaskType string; the return after the switch covers a
// value outside the three enumerators, such as one made by a cast, by falling back to a plain
// start.
const char* start_type_value(StartType type) {
  switch (type) {
    case StartType::start_replication:
      return "start-replication";
    case StartType::resume_processing:
      return "resume-processing";
    case StartType::reload_target:
      return "reload-target";
  }
  return "start-replication";
}

}  // namespace

DmsClient::DmsClient(std::shared_ptr<Session> session)
    : client_(std::move(session), services::dms(), "AmazonDMSv20160101") {}

// Sends a single filter with a single value, and asks with WithoutSettings for answers that leave
// out each task's settings document.
std::vector<ReplicationTask> DmsClient::describe_tasks(const std::string& filter, const std::string& value) {
  std::vector<ReplicationTask> tasks;
  Json input = {{"Filters", Json::array({{{"Name", filter}, {"Values", Json::array({value})}}})},
                {"WithoutSettings", true}};
  while (true) {
    const Json answer = client_.call("DescribeReplicationTasks", input);
    for (const Json& t : answer.value("ReplicationTasks", Json::array())) tasks.push_back(read_task(t));
    const std::string marker = fields::text_or(answer, "Marker");
    // An empty Marker ends the loop; otherwise it goes into the same input, so the next page is
    // fetched with unchanged filters and tasks from all pages accumulate in answer order.
    if (marker.empty()) break;
    input["Marker"] = marker;
  }
  return tasks;
}

// Filters on the identifier and then compares it again, returning the first task whose identifier
// equals the argument exactly.
std::optional<ReplicationTask> DmsClient::find_task(const std::string& identifier) {
  try {
    for (auto& task : describe_tasks("replication-task-id", identifier)) {
      if (task.identifier == identifier) return std::move(task);
    }
  } catch (const ServiceError& e) {
    // DMS answers a filter that matches nothing with ResourceNotFoundFault.
    if (e.code() != "ResourceNotFoundFault") throw;
  }
  return std::nullopt;
}

// Unlike find_task, a missing task is an error here: when no task with exactly this ARN comes
// back, a ResourceNotFoundFault ServiceError with status 400 is built and thrown, and a fault
// raised by the service itself also passes through uncaught.
ReplicationTask DmsClient::describe_task(const std::string& arn) {
  auto tasks = describe_tasks("replication-task-arn", arn);
  for (auto& task : tasks) {
    if (task.arn == arn) return std::move(task);
  }
  throw ServiceError("dms", "ResourceNotFoundFault", "no replication task " + arn, 400);
}

ReplicationTask DmsClient::start_task(const std::string& arn, StartType type) {
  const Json answer =
      client_.call("StartReplicationTask",
                   {{"ReplicationTaskArn", arn}, {"StartReplicationTaskType", start_type_value(type)}});
  // When the answer lacks a ReplicationTask member, read_task reads an empty object instead.
  return read_task(answer.value("ReplicationTask", Json::object()));
}

EndpointConnection DmsClient::test_connection(const std::string& instance_arn,
                                              const std::string& endpoint_arn) {
  const Json answer = client_.call("TestConnection",
                                   {{"ReplicationInstanceArn", instance_arn}, {"EndpointArn", endpoint_arn}});
  // An answer without a Connection member is read as an empty object.
  return read_connection(answer.value("Connection", Json::object()));
}

std::optional<EndpointConnection> DmsClient::describe_connection(const std::string& instance_arn,
                                                                 const std::string& endpoint_arn) {
  // Only the endpoint ARN is filtered by the service; the instance ARN is compared on each
  // returned record, and the first record matching both ends the search, even before the last
  // page.
  Json input = {
      {"Filters", Json::array({{{"Name", "endpoint-arn"}, {"Values", Json::array({endpoint_arn})}}})}};
  while (true) {
    const Json answer = client_.call("DescribeConnections", input);
    for (const Json& c : answer.value("Connections", Json::array())) {
      if (fields::text_or(c, "ReplicationInstanceArn") == instance_arn &&
          fields::text_or(c, "EndpointArn") == endpoint_arn)
        return read_connection(c);
    }
    const std::string marker = fields::text_or(answer, "Marker");
    // Running out of pages without a match yields nullopt.
    if (marker.empty()) return std::nullopt;
    input["Marker"] = marker;
  }
}

std::vector<TableStatistics> DmsClient::table_statistics(const std::string& arn) {
  std::vector<TableStatistics> tables;
  // Asks for up to 500 tables per page; the Marker loop below gathers every page, so the cap only
  // bounds each single call.
  Json input = {{"ReplicationTaskArn", arn}, {"MaxRecords", 500}};
  while (true) {
    const Json answer = client_.call("DescribeTableStatistics", input);
    for (const Json& t : answer.value("TableStatistics", Json::array())) {
      TableStatistics s;
      s.schema_name = fields::text_or(t, "SchemaName");
      s.table_name = fields::text_or(t, "TableName");
      s.table_state = fields::text_or(t, "TableState");
      s.full_load_rows = fields::integer_or(t, "FullLoadRows");
      s.full_load_error_rows = fields::integer_or(t, "FullLoadErrorRows");
      s.inserts = fields::integer_or(t, "Inserts");
      s.updates = fields::integer_or(t, "Updates");
      s.deletes = fields::integer_or(t, "Deletes");
      s.validation_state = fields::text_or(t, "ValidationState");
      s.validation_failed_records = fields::integer_or(t, "ValidationFailedRecords");
      tables.push_back(std::move(s));
    }
    const std::string marker = fields::text_or(answer, "Marker");
    if (marker.empty()) break;
    input["Marker"] = marker;
  }
  return tables;
}

}  // namespace orvane::aws
