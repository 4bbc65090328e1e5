/*
 * Keeps an append-only JSON-lines file of a run's finished steps and chunks. start truncates the
 * file and writes a header naming source and target; resume reads the whole file, checks that
 * header, loads the steps and chunks marked done into memory, reopens the file for appending and
 * writes a "resumed" line. Lookups consult only what resume loaded: lines this run appends go to
 * the file but not into the sets. Appends share one descriptor and are serialised by a mutex.
 */
#include "data/engine/chunk_ledger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "core/error.h"
#include "core/input_limit.h"
#include "core/time.h"

namespace orvane::data {
namespace {

// The header's "ledger" value; resume refuses any file whose first entry lacks it.
constexpr const char* kKind = "orvane-data-ledger";

Error ledger_error(const std::filesystem::path& path, const std::string& what) {
  return Error("the ledger " + path.string() + " " + what, ErrorKind::usage);
}

}  // namespace

// For example "plans/x.json" gives "plans/x.ledger.jsonl".
std::filesystem::path ChunkLedger::path_for(const std::filesystem::path& plan) {
  return plan.parent_path() / (plan.stem().string() + ".ledger.jsonl");
}

ChunkLedger::ChunkLedger(std::filesystem::path path, bool resuming)
    : path_(std::move(path)), resuming_(resuming) {
  // O_APPEND puts every write at the end of the file; O_TRUNC empties an earlier ledger only for a
  // new run; 0600 applies only when the file is created.
  const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (resuming ? 0 : O_TRUNC);
  fd_ = ::open(path_.c_str(), flags, 0600);
  if (fd_ < 0) throw Error("cannot write the ledger " + path_.string() + ": " + std::strerror(errno));
}

ChunkLedger::ChunkLedger(ChunkLedger&& other) noexcept
    : path_(std::move(other.path_)),
      resuming_(other.resuming_),
      fd_(other.fd_),
      steps_(std::move(other.steps_)),
      chunks_(std::move(other.chunks_)) {
  // The moved-from ledger gives up the descriptor so only one destructor closes it; the mutex is
  // not moved, the new object has its own.
  other.fd_ = -1;
}

ChunkLedger::~ChunkLedger() {
  if (fd_ >= 0) ::close(fd_);
}

ChunkLedger ChunkLedger::start(const std::filesystem::path& path, const std::string& source,
                               const std::string& target) {
  ChunkLedger ledger(path, false);
  ledger.append(
      {{"ledger", kKind}, {"source", source}, {"target", target}, {"started", iso_utc(now()) + "Z"}});
  return ledger;
}

ChunkLedger ChunkLedger::resume(const std::filesystem::path& path, const std::string& source,
                                const std::string& target) {
  std::error_code ec;
  // With the error_code overload, a failure to check counts as absent.
  if (!std::filesystem::exists(path, ec))
    throw ledger_error(path, "does not exist: there is no earlier run of this plan to resume");
  // Read as a document: a FIFO or device in its place is refused rather than waited on.
  std::istringstream in(fs::read_file(path, fs::document_limit));
  std::string line;
  std::vector<Json> entries;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    try {
      entries.push_back(parse_json(line));
    } catch (const std::exception&) {
      // Only the last line can be cut short, by a kill in the middle of its write.
      if (in.peek() != std::char_traits<char>::eof()) throw ledger_error(path, "is damaged");
    }
  }
  if (entries.empty() || !entries.front().is_object() ||
      entries.front().value("ledger", std::string()) != kKind)
    throw ledger_error(path, "is not a migration ledger");
  const Json& head = entries.front();
  // Source and target must match the header text exactly.
  if (head.value("source", std::string()) != source || head.value("target", std::string()) != target)
    throw ledger_error(path, "belongs to a run between other databases: it cannot be resumed with this plan");
  // The file is reopened only after all checks pass, so a refused resume leaves it untouched.
  ChunkLedger ledger(path, true);
  for (const auto& entry : entries) {
    if (!entry.is_object()) continue;
    // Only entries with status "done" count, so failed chunks run again; a later done line for the
    // same chunk id replaces an earlier one.
    if (entry.contains("step") && entry.value("status", std::string()) == "done")
      ledger.steps_.insert(entry.value("step", std::string()));
    if (entry.contains("chunk_id") && entry.value("status", std::string()) == "done")
      ledger.chunks_[entry.value("chunk_id", std::string())] = entry;
  }
  ledger.append({{"resumed", iso_utc(now()) + "Z"}});
  return ledger;
}

bool ChunkLedger::step_done(const std::string& step) const { return steps_.count(step) > 0; }

void ChunkLedger::mark_step(const std::string& step) { append({{"step", step}, {"status", "done"}}); }

long long ChunkLedger::done_chunk_rows(const std::string& chunk_id, const std::string& table,
                                       const Json& range) const {
  const auto it = chunks_.find(chunk_id);
  // -1 also when the entry disagrees on table or range, or has no whole-number rows, so a chunk
  // whose range changed since the earlier run is copied again.
  if (it == chunks_.end()) return -1;
  const Json& entry = it->second;
  if (entry.value("table", std::string()) != table || !entry.contains("range") || entry["range"] != range)
    return -1;
  return entry.contains("rows") && entry["rows"].is_number_integer() ? entry["rows"].get<long long>() : -1;
}

Json ChunkLedger::done_chunk_digest(const std::string& chunk_id) const {
  const auto it = chunks_.find(chunk_id);
  // Null both for an unknown chunk and for a done chunk recorded without a digest.
  return it == chunks_.end() ? Json(nullptr) : it->second.value("digest", Json(nullptr));
}

void ChunkLedger::record_chunk(const Json& entry) { append(entry); }

void ChunkLedger::append(const Json& line) {
  // One write per line: a kill leaves whole lines behind, and at most the last one cut short.
  const std::string text = line.dump() + "\n";
  // The lock is held for the whole line so lines from different threads never interleave.
  std::lock_guard guard(lock_);
  std::size_t written = 0;
  while (written < text.size()) {
    // write may take only part of the text; the loop resumes after the bytes written and retries
    // on EINTR.
    const ssize_t n = ::write(fd_, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Error("cannot write the ledger " + path_.string() + ": " + std::strerror(errno));
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace orvane::data
