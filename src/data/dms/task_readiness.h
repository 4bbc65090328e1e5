#pragma once
/// Whether a plan's replication task can start, checked before anything touches the target: a
/// schema restored for a task that then cannot run leaves tables every later run refuses.
#include <functional>
#include <string>

#include "aws/dms.h"
#include "progress/emitter.h"

namespace orvane::data::dms {

struct ReadinessWait {
  double poll_seconds = 15;
  /// How long a task still being created or modified, or a connection test still running, is
  /// waited for before the check fails.
  double timeout_seconds = 600;
  /// Waits between two looks (replaceable in tests).
  std::function<void(double seconds)> sleeper;
};

/// Waits (bounded) until the task `identifier` is in a definite state and requires one it can
/// start from ("ready", or "stopped" and "failed", which reload the target); then tests the
/// connections of its source and target endpoints from its replication instance and waits for
/// both to succeed. Returns the task as last seen. Throws UsageError for a missing task or one
/// that cannot start, Error for a failed or unfinished connection test.
aws::ReplicationTask check_task_can_start(aws::DmsClient& client, const std::string& identifier,
                                          progress::ProgressEmitter& emitter, const ReadinessWait& wait);

}  // namespace orvane::data::dms
