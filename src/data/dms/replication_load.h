#pragma once
/// Runs the full load of a plan's tables through an AWS DMS replication task and follows it to
/// its end, reporting each table's rows as the local copy does.
#include <functional>
#include <string>
#include <vector>

#include "aws/dms.h"
#include "data/adapters/postgresql/adapter.h"
#include "data/migrate_support.h"

namespace orvane::data::dms {

/// One table to load and the rows it holds on the source.
struct LoadTable {
  TableName table;
  long long source_rows = 0;
};

class ReplicationLoad {
 public:
  using Sleeper = std::function<void(double seconds)>;

  /// `poll_seconds` between two looks at the task; `sleeper` waits (replaceable in tests).
  ReplicationLoad(aws::DmsClient& client, progress::ProgressEmitter& emitter, double poll_seconds,
                  Sleeper sleeper = {});

  /// Starts `task` (a task that never ran is started, one that stopped or failed reloads the
  /// target) and follows DescribeReplicationTasks and DescribeTableStatistics until the full
  /// load has finished: a full-load task stopped for having finished, or a task with change
  /// capture that has loaded every table and goes on replicating. Throws Error with the task's
  /// stop reason and last error when it fails, stops early or leaves a table in error; a task
  /// that is already running, or not ready to start, is refused without starting it.
  /// Returns the last table statistics.
  std::vector<aws::TableStatistics> run(const aws::ReplicationTask& task,
                                        const std::vector<LoadTable>& tables);

 private:
  /// The statistics of one poll, and whether the load is over.
  bool poll(const std::string& arn, const std::string& migration_type, const std::vector<LoadTable>& tables,
            std::vector<aws::TableStatistics>& stats);
  void report(const std::vector<LoadTable>& tables, const std::vector<aws::TableStatistics>& stats);
  void wait() const;

  aws::DmsClient& client_;
  progress::ProgressEmitter& emitter_;
  CopyReporter reporter_;
  double poll_seconds_;
  Sleeper sleeper_;
};

}  // namespace orvane::data::dms
