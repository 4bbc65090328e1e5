#include "aws/dms.h"

namespace orvane::aws {

namespace {

std::string string_member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

long long number_member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_number() ? it->get<long long>() : 0;
}

ReplicationTask read_task(const Json& t) {
  ReplicationTask task;
  task.arn = string_member(t, "ReplicationTaskArn");
  task.identifier = string_member(t, "ReplicationTaskIdentifier");
  task.status = string_member(t, "Status");
  task.migration_type = string_member(t, "MigrationType");
  task.stop_reason = string_member(t, "StopReason");
  task.last_failure_message = string_member(t, "LastFailureMessage");
  if (auto s = t.find("ReplicationTaskStats"); s != t.end() && s->is_object()) {
    task.stats.full_load_progress_percent = static_cast<int>(number_member(*s, "FullLoadProgressPercent"));
    task.stats.elapsed_time_millis = number_member(*s, "ElapsedTimeMillis");
    task.stats.tables_loaded = static_cast<int>(number_member(*s, "TablesLoaded"));
    task.stats.tables_loading = static_cast<int>(number_member(*s, "TablesLoading"));
    task.stats.tables_queued = static_cast<int>(number_member(*s, "TablesQueued"));
    task.stats.tables_errored = static_cast<int>(number_member(*s, "TablesErrored"));
  }
  return task;
}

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

std::vector<ReplicationTask> DmsClient::describe_tasks(const std::string& filter, const std::string& value) {
  std::vector<ReplicationTask> tasks;
  Json input = {{"Filters", Json::array({{{"Name", filter}, {"Values", Json::array({value})}}})},
                {"WithoutSettings", true}};
  while (true) {
    const Json answer = client_.call("DescribeReplicationTasks", input);
    for (const Json& t : answer.value("ReplicationTasks", Json::array())) tasks.push_back(read_task(t));
    const std::string marker = string_member(answer, "Marker");
    if (marker.empty()) break;
    input["Marker"] = marker;
  }
  return tasks;
}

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
  return read_task(answer.value("ReplicationTask", Json::object()));
}

std::vector<TableStatistics> DmsClient::table_statistics(const std::string& arn) {
  std::vector<TableStatistics> tables;
  Json input = {{"ReplicationTaskArn", arn}, {"MaxRecords", 500}};
  while (true) {
    const Json answer = client_.call("DescribeTableStatistics", input);
    for (const Json& t : answer.value("TableStatistics", Json::array())) {
      TableStatistics s;
      s.schema_name = string_member(t, "SchemaName");
      s.table_name = string_member(t, "TableName");
      s.table_state = string_member(t, "TableState");
      s.full_load_rows = number_member(t, "FullLoadRows");
      s.full_load_error_rows = number_member(t, "FullLoadErrorRows");
      s.inserts = number_member(t, "Inserts");
      s.updates = number_member(t, "Updates");
      s.deletes = number_member(t, "Deletes");
      s.validation_state = string_member(t, "ValidationState");
      s.validation_failed_records = number_member(t, "ValidationFailedRecords");
      tables.push_back(std::move(s));
    }
    const std::string marker = string_member(answer, "Marker");
    if (marker.empty()) break;
    input["Marker"] = marker;
  }
  return tables;
}

}  // namespace orvane::aws
