/*
 * Before a DMS replication task is started, polls the task until it leaves a passing status,
 * refuses one that is running or cannot start, then has its replication instance test the source
 * and then the target endpoint connection and waits for each test to succeed. Each polling loop
 * gets its own Waiter, which bounds it by the ReadinessWait timeout and sleeps through the
 * injected sleeper or, when none is set, the current thread. Every failure throws before anything
 * returns the task.
 */
#include "data/dms/task_readiness.h"

#include <chrono>
#include <thread>

#include "core/error.h"

namespace orvane::data::dms {

namespace {

// Passing statuses: definite_task keeps polling while the task shows one of these.
bool is_passing(const std::string& status) {
  return status == "creating" || status == "modifying" || status == "stopping" || status == "starting";
}

// Statuses a start is accepted from; "running" is not one, and check_task_can_start refuses it
// first with its own message.
bool can_start(const std::string& status) {
  return status == "ready" || status == "stopped" || status == "failed";
}

class Waiter {
 public:
  explicit Waiter(const ReadinessWait& wait) : wait_(wait) {}
  /// Sleeps one poll interval; false once the bound is spent.
  bool next() {
    if (waited_ >= wait_.timeout_seconds) return false;
    if (wait_.sleeper) {
      wait_.sleeper(wait_.poll_seconds);
    } else {
      std::this_thread::sleep_for(std::chrono::duration<double>(wait_.poll_seconds));
    }
    waited_ += wait_.poll_seconds;
    return true;
  }
  // Truncates to whole seconds for the message, e.g. 600.0 gives "600 s".
  std::string bound() const { return std::to_string(static_cast<long long>(wait_.timeout_seconds)) + " s"; }

 private:
  // A reference: the ReadinessWait must outlive the Waiter, as it does in each function here.
  const ReadinessWait& wait_;
  double waited_ = 0;
};

aws::ReplicationTask definite_task(aws::DmsClient& client, const std::string& identifier,
                                   progress::ProgressEmitter& emitter, const ReadinessWait& wait) {
  Waiter waiter(wait);
  while (true) {
    // The task is looked up again on every pass, so one that disappears while being waited on also
    // ends in the missing-task error.
    const auto task = client.find_task(identifier);
    if (!task) {
      throw UsageError("no replication task " + identifier + " in region " + client.raw().region() +
                       ": apply the Terraform of data generate-dms first");
    }
    // Any status that is not passing is returned, including ones can_start rejects; the caller
    // decides.
    if (!is_passing(task->status)) return *task;
    emitter.info("connect", "Replication task " + identifier + " is " + task->status + ", waiting...");
    if (!waiter.next()) {
      throw UsageError("the replication task " + identifier + " is still " + task->status + " after " +
                       waiter.bound() + ": wait until it is ready, then run again");
    }
  }
}

void check_connection(aws::DmsClient& client, const std::string& instance_arn,
                      const std::string& endpoint_arn, const std::string& side,
                      progress::ProgressEmitter& emitter, const ReadinessWait& wait) {
  if (endpoint_arn.empty() || instance_arn.empty())
    throw Error("the replication task names no " + side + " endpoint or replication instance");
  aws::EndpointConnection connection = client.test_connection(instance_arn, endpoint_arn);
  Waiter waiter(wait);
  // test_connection may answer while the test is still under way; describe_connection is polled
  // until the status changes or the bound runs out.
  while (connection.status == "testing") {
    if (!waiter.next()) {
      throw Error("the " + side + " endpoint's connection test did not finish within " + waiter.bound());
    }
    // When the describe call returns nothing, the previous status is kept and the loop goes on.
    if (auto seen = client.describe_connection(instance_arn, endpoint_arn)) connection = *seen;
  }
  // Any final status other than "successful" fails, with fixed texts standing in for an empty
  // status or failure message.
  if (connection.status != "successful") {
    throw Error(
        "the replication instance cannot reach the " + side + " endpoint (" +
        (connection.status.empty() ? "no status" : connection.status) + "): " +
        (connection.last_failure_message.empty() ? "no reason given" : connection.last_failure_message));
  }
  emitter.success("connect", "DMS reaches the " + side + " endpoint");
}

}  // namespace

aws::ReplicationTask check_task_can_start(aws::DmsClient& client, const std::string& identifier,
                                          progress::ProgressEmitter& emitter, const ReadinessWait& wait) {
  const aws::ReplicationTask task = definite_task(client, identifier, emitter, wait);
  if (task.status == "running") {
    throw UsageError("the replication task " + identifier +
                     " is already running: stop it before migrating, or wait for it to end");
  }
  if (!can_start(task.status)) {
    throw UsageError("the replication task " + identifier + " is " + task.status +
                     ", not ready to start: wait until it is ready");
  }
  emitter.success("connect", "Replication task " + identifier + ": " + task.status);
  // The source is tested before the target, so a bad source stops the check before the target test
  // starts.
  check_connection(client, task.replication_instance_arn, task.source_endpoint_arn, "source", emitter, wait);
  check_connection(client, task.replication_instance_arn, task.target_endpoint_arn, "target", emitter, wait);
  return task;
}

}  // namespace orvane::data::dms
