/*
 * Makes the emulator's DMS answers look like DMS. Timestamp strings in relayed JSON become
 * epoch-second numbers. Replication-task status and statistics follow a script of frames.
 * Connection tests of one chosen endpoint are reported as failed, and the type of each start is
 * recorded. Tests set these through script(), hold_status(), failing_endpoint() and on_start().
 * The handlers read them, along with per-task progress in tasks_ and remembered connection tests
 * in tested_, under lock_.
 */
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
  // The fraction is read with the seconds field. tm_sec is set to zero, timegm reads the rest as
  // UTC, and the parsed seconds are added afterwards: ":00.123456" adds 0.123456. Any offset after
  // the seconds is ignored, and fewer than six matched fields yields nullopt.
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
    // Matches keys longer than four characters ending in Date or Time, such as StartTime, but not
    // Time itself. A stamp that does not parse stays a string, and non-string members are searched
    // recursively.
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
  // A table in any other state is counted in none of the four totals.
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
  // Relayed JSON answers with status 200 get numeric timestamps; unparsable bodies and error
  // answers pass through unchanged.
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
    // Each describe call advances every listed task by one frame. A held status is applied before
    // the frame check, so tasks without a frame also get it, and again after the frame fields, so
    // it overrides the frame's status.
    for (auto& task : answer["ReplicationTasks"]) {
      std::lock_guard guard(lock_);
      if (task.value("Status", std::string()) == "creating") task["Status"] = "ready";
      const Frame* frame = current_frame(task.value("ReplicationTaskArn", std::string()), true);
      if (!held_status_.empty()) task["Status"] = held_status_;
      if (!frame) continue;
      task["Status"] = frame->status;
      task["StopReason"] = frame->stop_reason;
      task["LastFailureMessage"] = frame->last_failure_message;
      task["ReplicationTaskStats"] = stats_of(*frame);
      if (!held_status_.empty()) task["Status"] = held_status_;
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
      // A successful start rewinds the task to the first frame, so a restart replays the script
      // from its beginning.
      tasks_[input.value("ReplicationTaskArn", std::string())] = TaskView{0, true, {}};
      start_types_.push_back(input.value("StartReplicationTaskType", std::string()));
      action = on_start_;
    }
    // Runs outside the lock, so the action may itself call hold_status() or script(), which take
    // lock_.
    if (action) action();
    Json answer = parse_json_or_discarded(res.body);
    timestamps_as_numbers(answer);
    res.set_content(answer.dump(), "application/x-amz-json-1.1");
  });

  // moto's connection tests always succeed; a scripted endpoint fails as DMS reports it.
  const auto connection_answer = [this](const char* key) {
    return [this, key](const httplib::Request& req, httplib::Response& res) {
      forward(req, res);
      Json answer = parse_json_or_discarded(res.body);
      if (answer.is_discarded() || res.status != 200) return;
      std::lock_guard guard(lock_);
      Json& connections = answer[key];
      if (connections.is_array()) {
        for (Json& c : connections) mark_failing(c);
      } else if (connections.is_object()) {
        mark_failing(connections);
      }
      res.set_content(answer.dump(), "application/x-amz-json-1.1");
    };
  };
  // moto fails a second TestConnection of the same pair; DMS tests it again.
  const auto first_test = connection_answer("Connection");
  on_target("TestConnection", [this, first_test](const httplib::Request& req, httplib::Response& res) {
    const Json input = parse_json_or_discarded(req.body);
    const std::string pair = input.value("ReplicationInstanceArn", std::string()) + " " +
                             input.value("EndpointArn", std::string());
    {
      std::lock_guard guard(lock_);
      // A repeat test of the same instance and endpoint pair is answered from the stored copy and
      // never reaches the emulator. Marking is applied afresh, so an endpoint set to fail after
      // the first test still shows as failed.
      if (auto it = tested_.find(pair); it != tested_.end()) {
        Json answer = parse_json_or_discarded(it->second);
        mark_failing(answer["Connection"]);
        res.set_content(answer.dump(), "application/x-amz-json-1.1");
        return;
      }
    }
    first_test(req, res);
    if (res.status != 200) return;
    std::lock_guard guard(lock_);
    Json answer = parse_json_or_discarded(res.body);
    // The stored copy is reset to testing with no failure message, so the first answer's marking
    // is not kept in it.
    answer["Connection"]["Status"] = "testing";
    answer["Connection"]["LastFailureMessage"] = "";
    tested_[pair] = answer.dump();
  });
  on_target("DescribeConnections", connection_answer("Connections"));

  on_target("DescribeTableStatistics", [this](const httplib::Request& req, httplib::Response& res) {
    const Json input = parse_json_or_discarded(req.body);
    const std::string arn = input.value("ReplicationTaskArn", std::string());
    Json tables = Json::array();
    std::lock_guard guard(lock_);
    // Reads the frame without advancing it, so polling statistics does not move the script. An
    // unknown task or an empty script gives an empty list.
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

// Caller must hold lock_. Tasks never started here give null. With three frames, advancing calls
// return frames 0, 1 and 2; frame 2 is then copied into resting, which is returned until the task
// is started again. Without advancing, the call returns the frame last shown, or frame 0 before
// any advance.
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
  // Tasks mid-script keep their position; their indexes are clamped to the new frame count.
  frames_ = std::move(frames);
}

void DmsStandIn::mark_failing(Json& connection) const {
  // An empty identifier disables marking. Otherwise only connections whose EndpointIdentifier
  // matches exactly are set to failed with the stored message. Caller holds lock_.
  if (!failing_endpoint_.empty() &&
      connection.value("EndpointIdentifier", std::string()) == failing_endpoint_) {
    connection["Status"] = "failed";
    connection["LastFailureMessage"] = failure_message_;
  }
}

void DmsStandIn::hold_status(std::string status) {
  std::lock_guard guard(lock_);
  // An empty status ends the override.
  held_status_ = std::move(status);
}

void DmsStandIn::failing_endpoint(std::string endpoint_identifier, std::string message) {
  std::lock_guard guard(lock_);
  failing_endpoint_ = std::move(endpoint_identifier);
  failure_message_ = std::move(message);
}

void DmsStandIn::on_start(std::function<void()> action) {
  std::lock_guard guard(lock_);
  on_start_ = std::move(action);
}

std::vector<std::string> DmsStandIn::start_types() const {
  std::lock_guard guard(lock_);
  // Returns a copy, in the order the starts were received.
  return start_types_;
}

}  // namespace orvane::testing
