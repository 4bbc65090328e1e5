/*
 * Copies a PostgreSQL schema by running the pg_dump and pg_restore client tools. The source's
 * schema is dumped once, in custom format, into a private temporary directory. The target then
 * receives the pre-data section in one transaction and later the post-data section. That section
 * can be filtered so that entries whose objects already exist on the target, matched by the
 * catalogue and object oids read from `pg_restore --list`, are left out. Passwords reach the tools
 * only through PGPASSWORD and are redacted from failure messages. The directory is removed when
 * the object is destroyed.
 */
#include "data/engine/schema_dump.h"

#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string_view>

#include "core/error.h"
#include "core/fs.h"
#include "core/process.h"
#include "db/connection_url.h"

namespace orvane::data {
namespace {

// The run of ASCII digits at the start of `s`.
std::string_view leading_digits(std::string_view s) {
  // Counts digits up to the first non-digit: "15.4 (Ubuntu)" gives "15" and "x15" gives "".
  std::size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  return s.substr(0, n);
}

// Client tools run without a time limit: a large schema's indexes take as long as they take.
ProcessResult run_tool(const std::vector<std::string>& argv, const std::string& connection) {
  ProcessOptions options;
  // The password goes into the child's environment, so the argument list built by callers with
  // remove_password carries none.
  if (auto password = db::connection_password(connection)) options.extra_env["PGPASSWORD"] = *password;
  return run_process(argv, options);
}

std::string tool_failure(const std::string& tool, const ProcessResult& result, const std::string& a,
                         const std::string& b) {
  // Stderr is preferred, with stdout as the fallback. Trailing newlines and spaces are trimmed,
  // and both connections are redacted because the tool may echo either one.
  std::string message = result.err.empty() ? result.out : result.err;
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  message = db::redact_password(db::redact_password(message, a), b);
  return tool + " failed (exit " + std::to_string(result.exit_code) + "): " + message;
}

}  // namespace

SchemaDump::SchemaDump(std::string source, std::string target)
    : source_(std::move(source)), target_(std::move(target)) {}

SchemaDump::~SchemaDump() {
  // An empty `dir_` means no dump exists, either because none was made or because a failed one was
  // already removed. The error_code overload keeps the destructor from throwing.
  if (dir_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string SchemaDump::client_program(const std::string& tool) {
  const auto found = find_executable(tool);
  // The bare tool name is kept when the tool is not on PATH, when PGCLUSTER already selects a
  // cluster, or when the tool does not resolve to pg_wrapper.
  if (!found || getenv("PGCLUSTER")) return tool;
  std::error_code error;
  const auto resolved = std::filesystem::canonical(*found, error);
  if (error || resolved.filename() != "pg_wrapper") return tool;
  std::filesystem::path newest;
  int newest_major = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
    const std::string name = entry.path().filename().string();
    // Only names of one to four digits count, which also keeps stoi in range. With 13 and 16 both
    // holding an executable bin/pg_dump, /usr/lib/postgresql/16/bin/pg_dump is chosen.
    if (name.empty() || name.size() > 4 || name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const auto program = entry.path() / "bin" / tool;
    const int major = std::stoi(name);
    if (major > newest_major && access(program.c_str(), X_OK) == 0) {
      newest_major = major;
      newest = program;
    }
  }
  return newest.empty() ? tool : newest.string();
}

// A result of 0 means unknown: the tool is absent, `--version` failed, the marker is missing or
// the number has more than six digits.
int SchemaDump::client_major(const std::string& tool) {
  if (!find_executable(tool)) return 0;
  const ProcessResult result = run_process({client_program(tool), "--version"});
  if (result.exit_code != 0) return 0;
  // "pg_dump (PostgreSQL) 15.4": the major version follows the product name.
  constexpr std::string_view marker = "(PostgreSQL) ";
  const std::size_t at = result.out.find(marker);
  if (at == std::string::npos) return 0;
  const std::string_view digits = leading_digits(std::string_view(result.out).substr(at + marker.size()));
  if (digits.empty() || digits.size() > 6) return 0;
  return std::stoi(std::string(digits));
}

// Example: for a source at 16, a pg_dump reporting 15 throws "pg_dump 15 is older than the source
// server (16)".
void SchemaDump::check_client_tools(int server_major) {
  for (const char* tool : {"pg_dump", "pg_restore"}) {
    const int major = client_major(tool);
    if (major == 0) {
      throw Error(std::string(tool) + " was not found: install the PostgreSQL client tools (version " +
                  std::to_string(server_major) + " or newer), which copy the schema");
    }
    if (major < server_major) {
      throw Error(std::string(tool) + " " + std::to_string(major) + " is older than the source server (" +
                  std::to_string(server_major) + "): install the PostgreSQL " + std::to_string(server_major) +
                  " client tools or newer");
    }
  }
}

void SchemaDump::dump() {
  // A second call reuses the first dump.
  if (!dir_.empty()) return;
  std::string pattern = (std::filesystem::temp_directory_path() / "orvane-schema-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, which is why it receives the string's own buffer.
  if (!mkdtemp(pattern.data())) throw Error("cannot create a temporary folder for the schema dump");
  dir_ = pattern;
  const ProcessResult result = run_tool(
      {client_program("pg_dump"), "--schema-only", "--format=custom", "--no-owner", "--no-privileges",
       "--file=" + (dir_ / "schema.dump").string(), "--dbname=" + db::remove_password(source_)},
      source_);
  // On failure the directory is removed and `dir_` is cleared, so a later call dumps afresh and
  // the destructor has nothing left to delete.
  if (result.exit_code != 0) {
    const std::string message = tool_failure("pg_dump", result, source_, target_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    dir_.clear();
    throw Error(message);
  }
}

std::vector<std::string> SchemaDump::contents() {
  dump();
  const ProcessResult result =
      run_process({client_program("pg_restore"), "--list", (dir_ / "schema.dump").string()});
  if (result.exit_code != 0) throw Error(tool_failure("pg_restore --list", result, source_, target_));
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Splits on '\n'. A final newline adds no empty line, and empty output gives no lines. Comment
  // lines starting with ';' are kept for callers to skip.
  while (start < result.out.size()) {
    std::size_t end = result.out.find('\n', start);
    if (end == std::string::npos) end = result.out.size();
    lines.push_back(result.out.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

namespace {

// "3370; 2606 16819 CONSTRAINT public t t_pkey owner": the entry of the object of catalogue 2606
// (pg_constraint) and oid 16819. Names may hold spaces, so entries are told apart by the
// source's oids, never by name.
struct EntryId {
  std::string catalog, oid;
};

// Each field must be digits followed by its exact separator, and any mismatch rejects the line.
// "3370; 2606 16819 ..." yields catalogue 2606 and oid 16819.
std::optional<EntryId> entry_id(const std::string& line) {
  std::string_view rest = line;
  const auto field = [&rest](std::string_view after) -> std::optional<std::string_view> {
    const std::string_view digits = leading_digits(rest);
    if (digits.empty() || rest.substr(digits.size(), after.size()) != after) return std::nullopt;
    rest.remove_prefix(digits.size() + after.size());
    return digits;
  };
  if (!field("; ")) return std::nullopt;
  const auto catalog = field(" ");
  if (!catalog) return std::nullopt;
  const auto oid = field(" ");
  if (!oid) return std::nullopt;
  return EntryId{std::string(*catalog), std::string(*oid)};
}

bool present(const std::string& line, const SchemaDump::OnTarget& on_target) {
  // With no callback, or for an entry whose oid is "0", nothing counts as present, so the entry is
  // restored.
  if (!on_target) return false;
  const auto id = entry_id(line);
  return id && id->oid != "0" && on_target(id->catalog, id->oid);
}

void write_list(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  std::string text;
  // One entry per line, newline-terminated, as `--use-list` reads it.
  for (const auto& line : lines) text += line + "\n";
  fs::write_file(path, text);
}

}  // namespace

void SchemaDump::restore_entries(const std::string& section, int jobs,
                                 const std::vector<std::string>& entries, const std::string& list_name) {
  // An empty selection runs no pg_restore at all.
  if (entries.empty()) return;
  write_list(dir_ / list_name, entries);
  restore(section, jobs, dir_ / list_name);
}

void SchemaDump::restore(const std::string& section, int jobs, const std::filesystem::path& list) {
  // Dumps first if needed, so restoring works without an earlier explicit dump. An empty `list`
  // restores the whole section.
  dump();
  std::vector<std::string> argv = {client_program("pg_restore"),
                                   "--section=" + section,
                                   "--no-owner",
                                   "--no-privileges",
                                   "--exit-on-error",
                                   "--dbname=" + db::remove_password(target_)};
  if (!list.empty()) argv.push_back("--use-list=" + list.string());
  // One transaction leaves nothing half-made on failure; parallel jobs need their own.
  if (jobs > 1) {
    argv.push_back("--jobs=" + std::to_string(jobs));
  } else {
    argv.push_back("--single-transaction");
  }
  argv.push_back((dir_ / "schema.dump").string());
  const ProcessResult result = run_tool(argv, target_);
  if (result.exit_code != 0) throw Error(tool_failure("pg_restore " + section, result, source_, target_));
}

void SchemaDump::restore_pre_data() { restore("pre-data", 1); }

// Without a callback the whole post-data section is restored. Otherwise every list entry not
// already on the target is kept. The list covers every section, but `--section=post-data` still
// restricts the restore to post-data entries, and when all are present nothing runs.
void SchemaDump::restore_post_data(int jobs, const OnTarget& on_target) {
  if (!on_target) return restore("post-data", jobs);
  std::vector<std::string> rest;
  for (const auto& line : contents()) {
    if (line.empty() || line.front() == ';' || present(line, on_target)) continue;
    rest.push_back(line);
  }
  restore_entries("post-data", jobs, rest, "rest.list");
}

}  // namespace orvane::data
