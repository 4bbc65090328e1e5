#pragma once
/// The source's schema as the PostgreSQL client tools see it: dumped once with pg_dump and
/// restored on the target in two sections, the objects the rows need (pre-data) before the
/// load, and indexes, constraints and triggers (post-data) after it, so that triggers never
/// fire on copied rows and indexes are built once over the loaded tables.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orvane::data {

class SchemaDump {
 public:
  /// Whether the object that the dump entry of system catalogue `catalog` and source oid `oid`
  /// creates is on the target already (a resumed run skips what an earlier one made).
  using OnTarget = std::function<bool(const std::string& catalog, const std::string& oid)>;

  /// `source` and `target` are libpq connection strings; their passwords reach the client
  /// tools through the environment, never on a command line.
  SchemaDump(std::string source, std::string target);
  ~SchemaDump();
  SchemaDump(const SchemaDump&) = delete;
  SchemaDump& operator=(const SchemaDump&) = delete;

  /// Throws a clear error when pg_dump or pg_restore is missing or older than the source
  /// server (`server_major`, e.g. 15): an older pg_dump refuses newer servers or loses objects.
  static void check_client_tools(int server_major);
  /// The major version of an installed client tool ("pg_dump"), or 0 when it is missing.
  static int client_major(const std::string& tool);
  /// The program to run for a client tool: the one on PATH, except that Debian's version-picking
  /// wrapper (a Perl script started for every call) is replaced by the newest installed
  /// version's own binary, which is what the wrapper runs for these tools unless a cluster is
  /// chosen through PGCLUSTER.
  static std::string client_program(const std::string& tool);

  /// Dumps the source's schema (no owners, no privileges) into a private temporary file;
  /// done once, later calls reuse it.
  void dump();
  /// Creates schemas, extensions, types, functions, tables, sequences, views and comments.
  void restore_pre_data();
  /// Creates the post-data section: primary key, unique, exclusion and foreign-key constraints,
  /// indexes, triggers and rules, with `jobs` parallel connections. Entries that
  /// `on_target` reports present are left out.
  void restore_post_data(int jobs, const OnTarget& on_target = {});

 private:
  void restore(const std::string& section, int jobs, const std::filesystem::path& list = {});
  /// Restores the listed entries of `section`, or nothing when the list is empty.
  void restore_entries(const std::string& section, int jobs, const std::vector<std::string>& entries,
                       const std::string& list_name);
  /// The dump's table of contents, one entry a line.
  std::vector<std::string> contents();

  std::string source_;
  std::string target_;
  std::filesystem::path dir_;
};

}  // namespace orvane::data
