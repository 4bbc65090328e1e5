#pragma once
/// AWS DMS for tests: moto_server keeps the subnet groups, instances, endpoints and tasks, and
/// this stand-in supplies what moto lacks: a new task becomes "ready" (moto leaves it
/// "creating"), timestamps are epoch numbers as the SDKs expect (moto writes text), and a
/// started task runs through the states a test scripts, with table statistics.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "aws_stand_in.h"
#include "core/json.h"

namespace orvane::testing {

class DmsStandIn : public AwsStandIn {
 public:
  /// One table as DescribeTableStatistics reports it.
  struct Table {
    std::string schema;
    std::string name;
    std::string state;  ///< "Before load", "Full load", "Table completed", "Table error"
    long long full_load_rows = 0;
  };
  /// What a started task shows at one DescribeReplicationTasks call.
  struct Frame {
    std::string status;  ///< "running", "stopped", "failed"
    std::string stop_reason;
    std::string last_failure_message;
    int percent = 0;
    std::vector<Table> tables;
  };

  explicit DmsStandIn(const std::string& upstream);

  /// The frames the next started task goes through, one per DescribeReplicationTasks call;
  /// afterwards it rests in the last one until started again.
  void script(std::vector<Frame> frames);
  /// Runs when StartReplicationTask arrives, after the emulator took it and before answering.
  void on_start(std::function<void()> action);
  /// The status every task shows, whatever its script ("" for the emulator's and the script's).
  void hold_status(std::string status);
  /// Connection tests of the endpoint `endpoint_identifier` fail with `message` ("" for none).
  void failing_endpoint(std::string endpoint_identifier, std::string message);
  /// StartReplicationTask calls received, with their StartReplicationTaskType.
  std::vector<std::string> start_types() const;

 private:
  struct TaskView {
    std::size_t next = 0;
    bool scripted = false;
    Frame resting;
  };
  /// The frame `arn` shows now (advancing its script), or nullptr when it never started.
  const Frame* current_frame(const std::string& arn, bool advance);
  /// Shows `connection` failed when it is the failing endpoint's (called holding the lock).
  void mark_failing(Json& connection) const;

  mutable std::mutex lock_;
  std::vector<Frame> frames_;
  std::map<std::string, TaskView> tasks_;
  std::function<void()> on_start_;
  std::string held_status_;
  std::string failing_endpoint_, failure_message_;
  std::map<std::string, std::string> tested_;  ///< instance and endpoint ARN -> TestConnection answer
  std::vector<std::string> start_types_;
};

}  // namespace orvane::testing
