#include "mariadb_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/process.h"
#include "core/text.h"
#include "service_fixture.h"
#include "temp_dir.h"

namespace orvane::testing {
namespace {

using namespace std::chrono_literals;

std::string encode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

ProcessResult run_checked(const std::vector<std::string>& argv, const ProcessOptions& options = {}) {
  ProcessResult result = run_process(argv, options);
  if (result.exit_code != 0) {
    throw std::runtime_error(argv[0] + " failed (" + std::to_string(result.exit_code) + "): " + result.err +
                             result.out);
  }
  return result;
}

std::filesystem::path make_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvane-mariadb-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

std::unique_ptr<MariaDbServer>& shared_server() {
  static std::unique_ptr<MariaDbServer> server;
  return server;
}

}  // namespace

MariaDbServer::MariaDbServer() {
  if (const auto state = fixture_state("ORVANE_MARIADB_STATE")) {
    port_ = fixture_number(*state, "port");
    socket_ = text::trim(read_text(*state / "socket"));
    attached_ = true;
    return;
  }
  dir_ = make_dir();
  socket_ = dir_ / "mariadb.sock";
  port_ = free_port();
  const std::string data = (dir_ / "data").string();
  // A private temporary directory: servers bootstrapping side by side must not share /tmp files.
  const std::string tmp = (dir_ / "tmp").string();
  std::filesystem::create_directories(tmp);
  // mariadbd refuses to run as root unless told to; otherwise it runs as whoever we are.
  const std::string user = geteuid() == 0 ? "root" : std::string(getenv("USER") ? getenv("USER") : "");
  try {
    std::vector<std::string> install = {"mariadb-install-db", "--no-defaults",
                                        "--datadir=" + data,  "--auth-root-authentication-method=normal",
                                        "--skip-test-db",     "--tmpdir=" + tmp};
    if (!user.empty()) install.push_back("--user=" + user);
    run_checked(install, {.timeout = 120s});

    std::vector<std::string> server = {"mariadbd",
                                       "--no-defaults",
                                       "--datadir=" + data,
                                       "--tmpdir=" + tmp,
                                       "--socket=" + socket_.string(),
                                       "--port=" + std::to_string(port_),
                                       "--bind-address=127.0.0.1",
                                       "--skip-name-resolve",
                                       "--pid-file=" + (dir_ / "mariadb.pid").string(),
                                       "--log-error=" + (dir_ / "server.log").string(),
                                       "--skip-log-bin",
                                       "--innodb-buffer-pool-size=16M",
                                       "--innodb-flush-log-at-trx-commit=0"};
    if (!user.empty()) server.push_back("--user=" + user);
    const auto program = find_executable("mariadbd");
    if (!program) throw std::runtime_error("mariadbd is not installed (Debian package mariadb-server)");
    std::vector<char*> argv;
    for (auto& word : server) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      execv(program->c_str(), argv.data());
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (true) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("mariadbd exited at start: " + read_text(dir_ / "server.log"));
      }
      const auto ping = run_process({"mariadb-admin", "--no-defaults", "--socket=" + socket_.string(), "-u",
                                     "root", "--connect-timeout=2", "ping"},
                                    {.timeout = 10s});
      if (ping.exit_code == 0) break;
      if (std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error("mariadbd did not answer within 60 s");
      std::this_thread::sleep_for(100ms);
    }
  } catch (...) {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    throw;
  }
}

MariaDbServer::~MariaDbServer() {
  if (attached_) return;
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string MariaDbServer::url(const std::string& database, const std::string& user,
                               const std::string& password) const {
  std::string credentials = encode(user);
  if (!password.empty()) credentials += ":" + encode(password);
  return "mysql://" + credentials + "@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string MariaDbServer::create_database(const std::string& prefix) {
  const std::string name = unique_database_name(prefix, next_database_++);
  sql("", "CREATE DATABASE `" + name + "`");
  return name;
}

std::string MariaDbServer::sql(const std::string& database, const std::string& statements) const {
  std::vector<std::string> argv = {
      "mariadb", "--no-defaults", "--socket=" + socket_.string(), "-u", "root", "-N", "-B"};
  if (!database.empty()) argv.push_back(database);
  return run_checked(argv, {.timeout = 60s, .stdin_text = statements}).out;
}

MariaDbServer& mariadb() {
  if (!shared_server()) shared_server() = std::make_unique<MariaDbServer>();
  return *shared_server();
}

void MariaDbEnvironment::SetUp() { mariadb(); }

void MariaDbEnvironment::TearDown() { shared_server().reset(); }

}  // namespace orvane::testing
