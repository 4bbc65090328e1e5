#pragma once
/// A throw-away MariaDB server for tests: mariadb-install-db into a temporary directory, then
/// mariadbd on a unix socket inside it and on a free loopback port, stopped and removed at the
/// end. root may log in from the socket and from 127.0.0.1 without a password. Under CTest the
/// server is a fixture of the whole run (tests/support/test_server.sh): when ORVANE_MARIADB_STATE
/// names its state folder, the helper attaches to that server and leaves it running.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace orvane::testing {

class MariaDbServer {
 public:
  /// Installs the system tables and starts the server; throws std::runtime_error with the
  /// tools' output when installation fails or the server does not answer within a minute.
  MariaDbServer();
  /// Stops the server (SIGTERM, then SIGKILL after 30 s) and removes the directory.
  ~MariaDbServer();
  MariaDbServer(const MariaDbServer&) = delete;
  MariaDbServer& operator=(const MariaDbServer&) = delete;

  int port() const { return port_; }
  const std::filesystem::path& socket() const { return socket_; }
  /// "mysql://{user}[:{password}]@127.0.0.1:{port}/{database}"; user and password are written
  /// percent-encoded.
  std::string url(const std::string& database = "", const std::string& user = "root",
                  const std::string& password = "") const;
  /// Creates a fresh, empty database with a unique name and returns the name.
  std::string create_database(const std::string& prefix = "db");
  /// Runs SQL through the mariadb client as root over the socket (batch mode, no column
  /// names); returns its standard output. Throws std::runtime_error when the client fails.
  std::string sql(const std::string& database, const std::string& statements) const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path socket_;
  int port_ = 0;
  pid_t pid_ = -1;
  int next_database_ = 0;
  bool attached_ = false;  ///< the run's fixture owns the server
};

/// The server shared by every test of one test binary; started by MariaDbEnvironment.
MariaDbServer& mariadb();

/// Registers with AddGlobalTestEnvironment to start the shared server before the first test and
/// stop it after the last.
class MariaDbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace orvane::testing
