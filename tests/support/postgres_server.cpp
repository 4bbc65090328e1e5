/*
 * Starts or attaches to a PostgreSQL cluster for tests by running initdb, pg_ctl and psql through
 * popen. When the process is root, as_cluster_owner wraps each server command to run as the
 * postgres user, which also owns the directory from make_cluster_dir. run captures combined output
 * and exit status, and run_checked turns a nonzero status into an exception carrying that output.
 * One shared instance lives behind postgres(): it is created on first use and destroyed by
 * PostgresEnvironment::TearDown. An attached instance only reads the port from the fixture state
 * and never stops anything.
 */
#include "postgres_server.h"

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "service_fixture.h"
#include "temp_dir.h"

namespace orvane::testing {
namespace {

const char* const kBinDir = "/usr/lib/postgresql/15/bin";

// Wraps a word in single quotes for sh, and each embedded quote becomes '\'' (close, escaped
// quote, reopen), so o'k turns into 'o'\''k'. Commands run through runuser are quoted twice: once
// per path, then once as a whole for sh -c.
std::string quote(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

bool running_as_root() { return geteuid() == 0; }

// PostgreSQL refuses to run as root, so the cluster belongs to the postgres user then.
std::string as_cluster_owner(const std::string& command) {
  if (!running_as_root()) return command;
  return "runuser -u postgres -- sh -c " + quote(command);
}

// The 2>&1 suffix merges both streams, so error text lands in the returned string. A child that
// did not exit normally, for example one killed by a signal, reports status 128.
std::string run(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run: " + command);
  std::array<char, 4096> buffer{};
  std::size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  int rc = pclose(pipe);
  *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128;
  return output;
}

std::string run_checked(const std::string& command) {
  int status = 0;
  std::string output = run(command, &status);
  if (status != 0) throw std::runtime_error(command + " failed (" + std::to_string(status) + "): " + output);
  return output;
}

// mkdtemp fills in the trailing XXXXXX in place, which is why the string's own buffer is passed.
// As root, the directory is handed to the postgres user, because initdb and pg_ctl run as that
// user and write the data folder, socket and log inside it.
std::filesystem::path make_cluster_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvane-pg-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  if (running_as_root()) {
    passwd* owner = getpwnam("postgres");
    if (!owner) throw std::runtime_error("running as root but there is no postgres user");
    if (chown(pattern.c_str(), owner->pw_uid, owner->pw_gid) != 0) {
      throw std::runtime_error("cannot hand " + pattern + " to the postgres user");
    }
  }
  return pattern;
}

// A function-local static, so the slot exists before any test and TearDown can reset it.
std::unique_ptr<PostgresServer>& shared_server() {
  static std::unique_ptr<PostgresServer> server;
  return server;
}

}  // namespace

PostgresServer::PostgresServer() {
  // With a fixture state folder only the port is read. dir_ stays empty, and attached_ makes the
  // destructor skip both stopping and removal.
  if (const auto state = fixture_state("ORVANE_POSTGRES_STATE")) {
    port_ = fixture_number(*state, "port");
    attached_ = true;
    return;
  }
  dir_ = make_cluster_dir();
  port_ = free_port();
  const std::string bin = kBinDir;
  const std::string data = (dir_ / "data").string();
  // With -w, pg_ctl waits up to 60 seconds until the server accepts connections, so the
  // constructor returns only with a usable server.
  try {
    run_checked(
        as_cluster_owner(bin + "/initdb -D " + quote(data) +
                         " -U postgres -A trust -E UTF8 --locale=C.UTF-8 --no-sync --no-instructions"));
    // Durability is irrelevant for a throw-away cluster; fsync off keeps the tests quick.
    const std::string server_options = "-p " + std::to_string(port_) + " -k " + dir_.string() +
                                       " -c listen_addresses=127.0.0.1 -c fsync=off"
                                       " -c synchronous_commit=off -c full_page_writes=off"
                                       " -c max_connections=100";
    run_checked(as_cluster_owner(bin + "/pg_ctl -D " + quote(data) + " -l " +
                                 quote((dir_ / "server.log").string()) + " -o " + quote(server_options) +
                                 " -w -t 60 start"));
  } catch (...) {
    // A throwing constructor never runs the destructor, so the half-made cluster directory is
    // removed here before rethrowing.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    throw;
  }
}

PostgresServer::~PostgresServer() {
  if (attached_) return;
  int status = 0;
  // Immediate mode skips a clean shutdown, which is enough because the data is deleted next. The
  // status is collected but ignored, so the destructor never throws.
  run(as_cluster_owner(std::string(kBinDir) + "/pg_ctl -D " + quote((dir_ / "data").string()) +
                       " -m immediate -w -t 30 stop"),
      &status);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string PostgresServer::url(const std::string& database) const {
  return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string PostgresServer::create_database(const std::string& prefix) {
  // The counter advances on each call, so repeated prefixes still get distinct names. The name is
  // double-quoted in SQL, which keeps its case.
  const std::string name = unique_database_name(prefix, next_database_++);
  psql("postgres", "CREATE DATABASE \"" + name + "\"");
  return url(name);
}

std::string PostgresServer::psql(const std::string& database, const std::string& sql) const {
  // The SQL goes through a script file rather than the command line, so the statement needs no
  // shell quoting. -X skips psqlrc, and ON_ERROR_STOP makes the first failing statement return a
  // nonzero status, which run_checked raises. The scratch directory is removed on return.
  TempDir scratch;
  const auto script = scratch / "script.sql";
  write_text(script, sql);
  return run_checked(std::string(kBinDir) + "/psql -X -q -A -t -v ON_ERROR_STOP=1 -d " +
                     quote(url(database)) + " -f " + quote(script.string()));
}

// Creates the shared cluster on the first call; later calls return the same one until TearDown
// resets it.
PostgresServer& postgres() {
  if (!shared_server()) shared_server() = std::make_unique<PostgresServer>();
  return *shared_server();
}

void PostgresEnvironment::SetUp() { postgres(); }

void PostgresEnvironment::TearDown() { shared_server().reset(); }

}  // namespace orvane::testing
