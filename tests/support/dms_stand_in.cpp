#include "dms_stand_in.h"

#include <ctime>

#include "core/json.h"

namespace orvane::testing {

namespace {

// moto's isoformat() text ("2024-05-01T12:00:00.123456" with or without an offset, always UTC)
// as epoch seconds.
std::optional<double> epoch_of(const std::string& text) {
  std::tm tm{};
  double seconds = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%lf", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &seconds) != 6)
    return std::nullopt;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_sec = 0;
  return static_cast<double>(timegm(&tm)) + seconds;
}

void timestamps_as_numbers(Json& value) {
  if (value.is_array()) {
    for (auto& item : value) timestamps_as_numbers(item);
    return;
  }
  if (!value.is_object()) return;
  for (auto& [key, member] : value.items()) {
    const bool stamp = key.size() > 4 && (key.ends_with("Date") || key.ends_with("Time"));
    if (stamp && member.is_string()) {
      if (auto epoch = epoch_of(member.get<std::string>())) member = *epoch;
    } else {
      timestamps_as_numbers(member);
    }
  }
}

Json stats_of(const DmsStandIn::Frame& frame) {
  int loaded = 0, loading = 0, queued = 0, errored = 0;
  for (const auto& t : frame.tables) {
    if (t.state == "Table completed") ++loaded;
    if (t.state == "Full load") ++loading;
    if (t.state == "Before load") ++queued;
    if (t.state == "Table error") ++errored;
  }
  return {{"FullLoadProgressPercent", frame.percent},
          {"ElapsedTimeMillis", 1000},
          {"TablesLoaded", loaded},
          {"TablesLoading", loading},
          {"TablesQueued", queued},
          {"TablesErrored", errored}};
}

}  // namespace

DmsStandIn::DmsStandIn(const std::string& upstream) : AwsStandIn(upstream) {
  on_forwarded([](const std::string&, httplib::Response& res) {
    Json answer = parse_json_or_discarded(res.body);
    if (answer.is_discarded() || res.status != 200) return;
    timestamps_as_numbers(answer);
    res.set_content(answer.dump(), "application/x-amz-json-1.1");
  });

  on_target("DescribeReplicationTasks", [this](const httplib::Request& req, httplib::Response& res) {
    forward(req, res);
    Json answer = parse_json_or_discarded(res.body);
    if (answer.is_discarded() || res.status != 200) return;
    timestamps_as_numbers(answer);
    for (auto& task : answer["ReplicationTasks"]) {
      if (task.value("Status", std::string()) == "creating") task["Status"] = "ready";
      std::lock_guard guard(lock_);
      const Frame* frame = current_frame(task.value("ReplicationTaskArn", std::string()), true);
      if (!frame) continue;
      task["Status"] = frame->status;
      task["StopReason"] = frame->stop_reason;
      task["LastFailureMessage"] = frame->last_failure_message;
      task["ReplicationTaskStats"] = stats_of(*frame);
    }
    res.set_content(answer.dump(), "application/x-amz-json-1.1");
  });

  on_target("StartReplicationTask", [this](const httplib::Request& req, httplib::Response& res) {
    forward(req, res);
    if (res.status != 200) return;
    const Json input = parse_json_or_discarded(req.body);
    std::function<void()> action;
    {
      std::lock_guard guard(lock_);
      tasks_[input.value("ReplicationTaskArn", std::string())] = TaskView{0, true, {}};
      start_types_.push_back(input.value("StartReplicationTaskType", std::string()));
      action = on_start_;
    }
    if (action) action();
    Json answer = parse_json_or_discarded(res.body);
    timestamps_as_numbers(answer);
    res.set_content(answer.dump(), "application/x-amz-json-1.1");
  });

  on_target("DescribeTableStatistics", [this](const httplib::Request& req, httplib::Response& res) {
    const Json input = parse_json_or_discarded(req.body);
    const std::string arn = input.value("ReplicationTaskArn", std::string());
    Json tables = Json::array();
    std::lock_guard guard(lock_);
    if (const Frame* frame = current_frame(arn, false)) {
      for (const auto& t : frame->tables) {
        tables.push_back({{"SchemaName", t.schema},
                          {"TableName", t.name},
                          {"TableState", t.state},
                          {"FullLoadRows", t.full_load_rows},
                          {"Inserts", 0},
                          {"Updates", 0},
                          {"Deletes", 0},
                          {"ValidationState", "Validated"}});
      }
    }
    res.set_content(Json{{"ReplicationTaskArn", arn}, {"TableStatistics", tables}}.dump(),
                    "application/x-amz-json-1.1");
  });
}

const DmsStandIn::Frame* DmsStandIn::current_frame(const std::string& arn, bool advance) {
  auto it = tasks_.find(arn);
  if (it == tasks_.end()) return nullptr;
  TaskView& view = it->second;
  if (!view.scripted || frames_.empty()) return view.scripted ? nullptr : &view.resting;
  const std::size_t shown = std::min(view.next == 0 ? 0 : view.next - 1, frames_.size() - 1);
  if (!advance) return &frames_[shown];
  const std::size_t index = std::min(view.next, frames_.size() - 1);
  ++view.next;
  if (view.next >= frames_.size()) {
    view.scripted = false;
    view.resting = frames_[index];
    return &view.resting;
  }
  return &frames_[index];
}

void DmsStandIn::script(std::vector<Frame> frames) {
  std::lock_guard guard(lock_);
  frames_ = std::move(frames);
}

void DmsStandIn::on_start(std::function<void()> action) {
  std::lock_guard guard(lock_);
  on_start_ = std::move(action);
}

std::vector<std::string> DmsStandIn::start_types() const {
  std::lock_guard guard(lock_);
  return start_types_;
}

}  // namespace orvane::testing
