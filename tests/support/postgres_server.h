#pragma once
/// A throw-away PostgreSQL 15 cluster for tests: initdb into a temporary directory, started with
/// pg_ctl on a free loopback port (unix sockets inside the directory), run as the `postgres`
/// user when the tests run as root, stopped and removed at the end. Under CTest the cluster is a
/// fixture of the whole run (tests/support/test_server.sh): when ORVANE_POSTGRES_STATE names its
/// state folder, the helper attaches to that server and leaves it running.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace orvane::testing {

class PostgresServer {
 public:
  /// Creates the cluster and starts the server; throws std::runtime_error with the tool's output
  /// when initdb or pg_ctl fails.
  PostgresServer();
  /// Stops the server (fast shutdown) and removes the cluster directory.
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  int port() const { return port_; }
  /// Connection URL of `database` as the superuser `postgres` (trust authentication).
  std::string url(const std::string& database = "postgres") const;
  /// Creates a fresh, empty database with a unique name and returns its URL.
  std::string create_database(const std::string& prefix = "db");
  /// Runs SQL through psql against `database`; returns psql's standard output (unaligned,
  /// tuples only). Throws std::runtime_error when psql fails.
  std::string psql(const std::string& database, const std::string& sql) const;

 private:
  std::filesystem::path dir_;
  int port_ = 0;
  int next_database_ = 0;
  bool attached_ = false;  ///< the run's fixture owns the server
};

/// The cluster shared by every test of one test binary; started by PostgresEnvironment.
PostgresServer& postgres();

/// Registers with AddGlobalTestEnvironment to start the shared cluster before the first test and
/// stop it after the last.
class PostgresEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace orvane::testing
