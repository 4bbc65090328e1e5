#pragma once
/// What a run of a migration plan has finished: one JSON line per finished step or chunk, written
/// the moment it finishes, so that a run killed at any point can be resumed where it stopped.
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "core/json.h"

namespace orvane::data {

class ChunkLedger {
 public:
  /// "<plan stem>.ledger.jsonl" beside the plan.
  static std::filesystem::path path_for(const std::filesystem::path& plan);

  /// A new ledger at `path` for a run from `source` to `target` (connection texts without their
  /// passwords); an earlier ledger there is replaced.
  static ChunkLedger start(const std::filesystem::path& path, const std::string& source,
                           const std::string& target);
  /// The ledger of an earlier run, to go on with it. Throws when there is none, when it is not a
  /// ledger, or when it belongs to another source or target. A line cut short by a kill is ignored.
  static ChunkLedger resume(const std::filesystem::path& path, const std::string& source,
                            const std::string& target);

  ChunkLedger(ChunkLedger&& other) noexcept;
  ~ChunkLedger();

  bool resuming() const { return resuming_; }
  const std::filesystem::path& path() const { return path_; }

  /// Whether an earlier run finished `step` ("pre_data", "post_data").
  bool step_done(const std::string& step) const;
  void mark_step(const std::string& step);

  /// The rows an earlier run copied for the chunk of this id, table and key range (as
  /// `range_text` gives it), or -1 when that chunk did not finish.
  long long done_chunk_rows(const std::string& chunk_id, const std::string& table, const Json& range) const;
  /// The digest record of the rows an earlier run read for the chunk (null when none was kept).
  Json done_chunk_digest(const std::string& chunk_id) const;
  /// Appends a chunk entry: chunk_id, table, range, rows, digest, attempts, status (and error).
  void record_chunk(const Json& entry);

  /// Chunks an earlier run finished; the ones this run finished are not counted.
  std::size_t chunks_done_before() const { return chunks_.size(); }

 private:
  ChunkLedger(std::filesystem::path path, bool resuming);
  void append(const Json& line);

  std::filesystem::path path_;
  bool resuming_ = false;
  int fd_ = -1;
  std::mutex lock_;
  std::set<std::string> steps_;
  std::map<std::string, Json> chunks_;  // finished chunks by id
};

}  // namespace orvane::data
