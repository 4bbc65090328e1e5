// The nimbrel daemon, on its own and as started by the built orvane; and that telemetry never
// changes what a command prints or returns.
#include "telemetry/daemon.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "core/json.h"
#include "core/process.h"
#include "core/text.h"
#include "run_orvane.h"
#include "temp_dir.h"
#include "unix_socket_listener.h"

#ifndef NIMBREL_BINARY
#error "NIMBREL_BINARY must name the built nimbrel executable"
#endif

// The daemon spawned below inherits this process's environment through this pointer. That is how,
// in the first test, the socket and event file with no paths given end up under the temporary
// home.
extern char** environ;

namespace orvane::telemetry {
namespace {

using orvane::testing::read_text;
using orvane::testing::run_orvane;
using orvane::testing::TempHome;
using orvane::testing::write_text;

// Waits (at most `seconds`) until `done` holds; the bound only keeps a broken daemon from
// hanging the test.
bool eventually(const std::function<bool()>& done, int seconds = 20) {
  // The deadline is fixed once, and done is tested before the clock. A condition that already
  // holds returns true without sleeping, and the default 20 seconds allows about a thousand 20 ms
  // polls.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A missing file counts as no lines, because the daemon may not have created it yet when polling
// starts. If a final newline leaves an empty last piece, it is dropped so the count equals the
// number of stored events.
std::vector<std::string> file_lines(const std::filesystem::path& path) {
  if (!std::filesystem::exists(path)) return {};
  const std::string content = read_text(path);
  std::vector<std::string> lines = text::split(content, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The process listening on a Unix socket, asked through the connection's peer credentials.
std::optional<pid_t> listening_pid(const std::filesystem::path& socket) {
  // This connects as a client and asks the kernel which process holds the listening end. It yields
  // nullopt when nothing accepts the connection or the credential query fails.
  const int fd = orvane::testing::connect_unix_socket(socket);
  if (fd < 0) return std::nullopt;
  ucred credentials{};
  socklen_t size = sizeof credentials;
  const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0;
  ::close(fd);
  return known ? std::optional<pid_t>(credentials.pid) : std::nullopt;
}

// Stops a daemon that a test made (directly or through orvane) if it is still there at the end.
class DaemonGuard {
 public:
  explicit DaemonGuard(std::filesystem::path socket) : socket_(std::move(socket)) {}
  // A pid is looked up here only if note never recorded one. The kill is sent only while the
  // socket file still exists; a daemon that removed it, as a clean stop does in the first test, is
  // taken as having left.
  ~DaemonGuard() {
    if (!pid_) pid_ = listening_pid(socket_);
    if (pid_ && std::filesystem::exists(socket_)) ::kill(*pid_, SIGKILL);
  }
  // A nullopt, as when the daemon had not yet opened its socket, keeps any pid noted earlier
  // instead of erasing it.
  void note(std::optional<pid_t> pid) {
    if (pid) pid_ = pid;
  }

 private:
  std::filesystem::path socket_;
  std::optional<pid_t> pid_;
};

// ASSERT in a void helper only returns from the helper. The failure is recorded, but the calling
// test carries on to its next step.
void send_text(const std::filesystem::path& socket, const std::string& data) {
  const int fd = orvane::testing::connect_unix_socket(socket);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(fd);
}

// nimbrel run directly as this test's child, with this process as its parent.
class DaemonProcess {
 public:
  // The pid after --parent-pid names this test process. argv points into args, which stays alive
  // across the posix_spawn call; a spawn failure leaves pid_ at -1, which running reports and the
  // destructor skips.
  explicit DaemonProcess(std::vector<std::string> extra) {
    std::vector<std::string> args{NIMBREL_BINARY, "--parent-pid", std::to_string(::getpid())};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, NIMBREL_BINARY, nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~DaemonProcess() {
    if (pid_ > 0) stop();
  }
  // SIGTERM and the exit status.
  int stop() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // pid_ is reset so the destructor does not signal or wait for this child a second time.
    pid_ = -1;
    // A normal exit gives its own status. Death by a signal is encoded as 128 plus the signal
    // number, as shells do, so SIGKILL would read 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// Only --parent-pid is given, so the daemon uses its default socket and event paths under the
// temporary home's .orvane directory.
TEST(Daemon, StoresEveryJsonObjectLineAndDropsTheRest) {
  TempHome home;
  const auto socket = home.path() / ".orvane" / "nimbrel.sock";
  const auto events = home.path() / ".orvane" / "telemetry" / "events.jsonl";
  DaemonProcess daemon({});
  ASSERT_TRUE(daemon.running());
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(socket); }));

  // Both the socket and its directory must be private to the owner: modes 0600 and 0700.
  struct stat st {};
  ASSERT_EQ(::stat(socket.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(socket.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Only the two objects among these pieces may be stored. "not json" does not parse, [1, 2] is
  // JSON but not an object, and the blank line is empty. The \r\n-ended object is still accepted,
  // and the last object has no newline before the connection closes, so it is never stored.
  send_text(socket, "not json\n[1, 2]\n{\"a\":1}\n\n{\"b\": \"\xc3\xa9\"}\r\n{\"partial\": true}");
  ASSERT_TRUE(eventually([&] { return file_lines(events).size() >= 2; }));
  // A 70000-byte line is discarded on its own, without losing the object that follows it on the
  // same connection.
  send_text(socket, std::string(70000, 'x') + "\n{\"c\":3}\n");
  ASSERT_TRUE(eventually([&] { return file_lines(events).size() >= 3; }));
  EXPECT_EQ(read_text(events), "{\"a\": 1}\n{\"b\": \"\\u00e9\"}\n{\"c\": 3}\n");
  ASSERT_EQ(::stat(events.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(events.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A second daemon finds the socket served and leaves at once without harm.
  ProcessOptions limit;
  limit.timeout = std::chrono::seconds(20);
  // The 20-second timeout only bounds a hang. Exit code 0 means the second daemon found the socket
  // served and left.
  EXPECT_EQ(run_process({NIMBREL_BINARY, "--parent-pid", std::to_string(::getpid())}, limit).exit_code, 0);
  // The first daemon must still be serving, so d becomes the fourth stored line.
  send_text(socket, "{\"d\": 4}\n");
  ASSERT_TRUE(eventually([&] { return file_lines(events).size() == 4; }));

  // SIGTERM ends the daemon with status 0, and it removes its socket file on the way out.
  EXPECT_EQ(daemon.stop(), 0);
  EXPECT_FALSE(std::filesystem::exists(socket));
}

TEST(Daemon, RotatesTheEventFileAtItsSizeLimit) {
  TempHome home;
  const auto socket = home.path() / "n.sock";
  const auto events = home.path() / "events.jsonl";
  DaemonProcess daemon({"--socket", socket.string(), "--events", events.string(), "--max-bytes", "20"});
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(socket); }));
  // Each line is nine bytes with its newline. Two make 18, within the 20-byte limit, and the third
  // would make 27, so the file is moved to events.jsonl.1 and the third line starts a fresh file.
  send_text(socket, "{\"n\": 1}\n{\"n\": 2}\n{\"n\": 3}\n");  // nine bytes each
  ASSERT_TRUE(
      eventually([&] { return file_lines(events).size() == 1 && file_lines(events)[0] == "{\"n\": 3}"; }));
  EXPECT_EQ(read_text(events.string() + ".1"), "{\"n\": 1}\n{\"n\": 2}\n");
}

// Telemetry as a user gets it: HOME fresh, consent given, the build directory on PATH.
std::map<std::string, std::string> telemetry_on() {
  // The nimbrel built next to the tests is put first on PATH, so orvane finds that build rather
  // than any other.
  const std::string build_dir = std::filesystem::path(NIMBREL_BINARY).parent_path().string();
  return {{"ORVANE_TELEMETRY", "1"}, {"PATH", build_dir + ":" + std::getenv("PATH")}};
}

// No socket is set up beforehand. orvane starts the daemon itself, and the daemon writes to the
// default paths under the temporary home.
TEST(Daemon, StartedByATrackedCommandStoresItsEventsAndLeavesAfterIt) {
  TempHome home;
  const auto socket = home.path() / ".orvane" / "nimbrel.sock";
  const auto events = home.path() / ".orvane" / "telemetry" / "events.jsonl";
  DaemonGuard guard(socket);

  const ProcessResult info = run_orvane({"info"}, telemetry_on());
  EXPECT_EQ(info.exit_code, 0) << info.err;
  EXPECT_TRUE(text::contains(info.out, "  Status: Enabled (anonymous usage data)\n"));
  // The pid is read right after the command returns, while the daemon should still be listening.
  // This lets the guard kill it if an assertion ends the test early.
  guard.note(listening_pid(socket));

  ASSERT_TRUE(eventually([&] { return file_lines(events).size() >= 2; }));
  const std::vector<std::string> lines = file_lines(events);
  ASSERT_EQ(lines.size(), 2u);
  // The installation_id file's raw content must equal the id in each event, with no trimming.
  const std::string id = read_text(home.path() / ".orvane" / "installation_id");
  for (std::size_t i = 0; i < 2; ++i) {
    const Json event = parse_json(lines[i]);
    EXPECT_EQ(event["event_type"], i == 0 ? "tool_invoked" : "tool_succeeded");
    EXPECT_EQ(event["tool"], "orvane");
    EXPECT_EQ(event["command"], "info");
    EXPECT_EQ(event["context"]["installation_id"], id);
    EXPECT_EQ(event["context"]["tool_version"], "0.3.0");
  }
  // Its parent, that orvane, is gone and nobody else is connected: the daemon leaves.
  EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(socket); }));
}

// Each run writes its own progress log, so the "Log: …" lines name different files.
std::string without_log_names(const std::string& output) {
  // rfind at position 0 is a prefix test, so only lines that begin with "Log: " are replaced.
  std::vector<std::string> lines = text::split(output, '\n');
  for (auto& line : lines)
    if (line.rfind("Log: ", 0) == 0) line = "Log: …";
  return text::join(lines, "\n");
}

TEST(Daemon, CommandsBehaveTheSameWithTelemetryOnOffAndWithoutADaemon) {
  TempHome home;
  const auto socket = home.path() / ".orvane" / "nimbrel.sock";
  DaemonGuard guard(socket);
  // blocker is a regular file, so the second command's output path beneath it cannot be created as
  // a directory.
  write_text(home.path() / "blocker", "a file where a directory is wanted");
  const std::string build_dir = std::filesystem::path(NIMBREL_BINARY).parent_path().string();
  // Either installed copy could be found on the system PATH, which would defeat the run that must
  // find no daemon.
  for (const char* place : {"/usr/local/bin/nimbrel", "/usr/bin/nimbrel"}) {
    if (std::filesystem::exists(place))
      GTEST_SKIP() << "an installed " << place << " would serve as the daemon";
  }

  // Each command runs with telemetry off, with consent but no reachable daemon, and with the built
  // daemon. The last two must match the first in exit code, stdout apart from log file names, and
  // stderr.
  const std::vector<std::vector<std::string>> commands{
      {"migrate-and-transform", "--heroku-app", "shop", "--output", (home.path() / "out").string()},
      {"migrate-and-transform", "--heroku-app", "shop", "--output",
       (home.path() / "blocker" / "out").string()},
      {"migrate-and-transform", "--target", "mars"},
  };
  const std::map<std::string, std::string> off{{"ORVANE_TELEMETRY", "false"}};
  // Consent is given, but PATH holds only system directories, so orvane cannot find the built
  // nimbrel.
  const std::map<std::string, std::string> missing{{"ORVANE_TELEMETRY", "1"}, {"PATH", "/usr/bin:/bin"}};
  for (const auto& args : commands) {
    SCOPED_TRACE(text::join(args, " "));
    const ProcessResult without = run_orvane(args, off);
    // The daemon of the previous round must have left for this one to find none.
    ASSERT_TRUE(eventually([&] { return !std::filesystem::exists(socket); }));
    const ProcessResult no_daemon = run_orvane(args, missing);
    const ProcessResult with = run_orvane(args, telemetry_on());
    guard.note(listening_pid(socket));
    for (const ProcessResult* other : {&no_daemon, &with}) {
      EXPECT_EQ(other->exit_code, without.exit_code);
      EXPECT_EQ(without_log_names(other->out), without_log_names(without.out));
      EXPECT_EQ(other->err, without.err);
    }
  }
  // The final wait makes sure the daemon started by the telemetry_on run of info has left as well,
  // so the guard normally has nothing to kill.
  ASSERT_TRUE(eventually([&] { return !std::filesystem::exists(socket); }));
  EXPECT_EQ(run_orvane({"info"}, missing).out, run_orvane({"info"}, telemetry_on()).out);
  EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(socket); }));
}

}  // namespace
}  // namespace orvane::telemetry
