// NimbrelClient: consent, installation id, the wire format and what happens without a daemon.
#include "telemetry/client.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/text.h"
#include "temp_dir.h"
#include "unix_socket_listener.h"

namespace orvane::telemetry {
namespace {

using orvane::testing::read_text;
using orvane::testing::ScopedEnv;
using orvane::testing::TempHome;
using orvane::testing::UnixSocketListener;
using orvane::testing::write_text;

// A socket file that nobody listens on, as a daemon that was killed leaves behind.
void make_stale_socket(const std::filesystem::path& path) {
  // The parent directory must exist before bind can create the socket file.
  std::filesystem::create_directories(path.parent_path());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path has a fixed size, and the copy keeps its last byte zero, so a longer path would be
  // cut short.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // bind creates the socket file; closing it without listen leaves the file behind with nobody
  // accepting connections.
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// Each test starts and ends without a process client, in a fresh HOME with consent not withdrawn.
class ClientTest : public ::testing::Test {
 protected:
  // The client is one instance per process, so resetting on both entry and exit keeps one test's
  // options and consent from reaching the next.
  ClientTest() { NimbrelClient::reset_instance_for_testing(); }
  ~ClientTest() override { NimbrelClient::reset_instance_for_testing(); }

  TempHome home;
  ScopedEnv consent{"ORVANE_TELEMETRY", std::nullopt};
};

TEST_F(ClientTest, ConsentFollowsTheEnvironmentThenTheConfigFile) {
  struct Case {
    std::optional<std::string> env;
    std::optional<std::string> config;
    bool enabled;
  };
  // The environment is read first: off, false, no and 0 disable, and Off and FALSE show that case
  // is ignored. Any other value, even "disabled" or "1", falls through to the config file, so "1"
  // with a config of false still disables. The config disables only with a JSON boolean false
  // under telemetry; strings, numbers, other keys, broken JSON and a top-level array all leave it
  // enabled.
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, true},
      {"Off", std::nullopt, false},
      {"FALSE", std::nullopt, false},
      {"no", std::nullopt, false},
      {"0", std::nullopt, false},
      {"1", std::nullopt, true},
      {"disabled", std::nullopt, true},
      {std::nullopt, R"({"telemetry": false})", false},
      {std::nullopt, R"({"telemetry": "false"})", true},
      {std::nullopt, R"({"telemetry": 0})", true},
      {std::nullopt, R"({"api_key": "k"})", true},
      {std::nullopt, R"({"telemetry": fal)", true},
      {std::nullopt, "[false]", true},
      {"1", R"({"telemetry": false})", false},
  };
  const auto config = home.path() / ".orvane" / "config.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.value_or("<unset>") + " / " + c.config.value_or("<no config>"));
    // Resetting means consent is read afresh on the next instance() call with this case's
    // environment and file.
    NimbrelClient::reset_instance_for_testing();
    ScopedEnv env("ORVANE_TELEMETRY", c.env);
    std::filesystem::remove(config);
    if (c.config) write_text(config, *c.config);
    EXPECT_EQ(NimbrelClient::instance().enabled(), c.enabled);
  }
}

TEST_F(ClientTest, DisabledClientSendsNothing) {
  UnixSocketListener listener(home.path() / "t.sock");
  ScopedEnv off("ORVANE_TELEMETRY", "off");
  // When consent is off, the event call returns false and no connection is opened, so the listener
  // receives nothing.
  NimbrelClient& client = NimbrelClient::instance({.socket_path = listener.path(), .auto_spawn = false});
  EXPECT_FALSE(client.tool_invoked("orvane", "info"));
  EXPECT_FALSE(client.connected());
  EXPECT_TRUE(listener.take_lines().empty());
}

TEST_F(ClientTest, InstallationIdIsCreatedOnceAndBlankFilesAreReplaced) {
  const auto id_file = home.path() / ".orvane" / "installation_id";
  const std::string created = NimbrelClient::instance().installation_id();
  // The new id is 36 characters and is written to the file exactly, without a trailing line feed.
  EXPECT_EQ(created.size(), 36u);
  EXPECT_EQ(read_text(id_file), created);  // no line feed

  // A fresh instance reads the stored id back instead of making another.
  NimbrelClient::reset_instance_for_testing();
  EXPECT_EQ(NimbrelClient::instance().installation_id(), created);

  NimbrelClient::reset_instance_for_testing();
  // A file holding only whitespace counts as blank, so a new id is made and written over it.
  write_text(id_file, "  \n");
  const std::string replaced = NimbrelClient::instance().installation_id();
  EXPECT_EQ(replaced.size(), 36u);
  EXPECT_NE(replaced, created);
  EXPECT_EQ(read_text(id_file), replaced);

  NimbrelClient::reset_instance_for_testing();
  // Other content is used with surrounding whitespace trimmed: "  kept-id\n" gives "kept-id".
  write_text(id_file, "  kept-id\n");
  EXPECT_EQ(NimbrelClient::instance().installation_id(), "kept-id");
}

// The first instance() call fixes the options. Later calls return that object and ignore their
// own, so enabled stays true, the socket stays first.sock, and get_client() returns the same
// object.
TEST_F(ClientTest, LaterConstructionsReturnTheFirstInstanceUnchanged) {
  const auto socket = home.path() / "first.sock";
  NimbrelClient& first = NimbrelClient::instance({.socket_path = socket, .auto_spawn = false});
  NimbrelClient& second =
      NimbrelClient::instance({.socket_path = home.path() / "other.sock", .enabled = false});
  EXPECT_EQ(&first, &second);
  EXPECT_TRUE(second.enabled());
  EXPECT_EQ(second.socket_path(), socket);
  EXPECT_EQ(&get_client(), &first);
}

TEST_F(ClientTest, WritesEachEventAsOneLineInItsMemberOrder) {
  // Fixing the installation id makes the context text predictable.
  write_text(home.path() / ".orvane" / "installation_id", "id-1\n");
  UnixSocketListener listener(home.path() / "t.sock");
  NimbrelClient& client =
      NimbrelClient::instance({.socket_path = listener.path(), .tool_version = "9.9.9", .auto_spawn = false});

  utsname system{};
  ASSERT_EQ(::uname(&system), 0);
  // The context must serialise as installation_id, tool_version, python_version, os as the
  // lower-cased sysname, and os_version as the release, in that order.
  const Json context = client.context();
  ASSERT_TRUE(context["python_version"].is_string());
  EXPECT_FALSE(context["python_version"].get<std::string>().empty());
  const std::string context_text =
      R"({"installation_id": "id-1", "tool_version": "9.9.9", "python_version": ")" +
      context["python_version"].get<std::string>() + R"(", "os": ")" + text::lower(system.sysname) +
      R"(", "os_version": ")" + system.release + R"("})";

  EXPECT_TRUE(client.tool_invoked("orvane", "sc\xc3\xa4n"));
  EXPECT_TRUE(client.tool_succeeded("lumeth", "scan", 1500));
  EXPECT_TRUE(client.tool_failed("pellory", "generate", "std::out_of_range", 7));
  EXPECT_TRUE(client.exception_unhandled("orvane", "SIGSEGV", "  at f\n  at g"));
  EXPECT_TRUE(client.exception_unhandled("orvane", "std::bad_alloc"));
  EXPECT_TRUE(client.validation_failed("zelkora", "output_validation", "Validation failed for design"));
  EXPECT_TRUE(client.validation_failed("zelkora", "validation_error", "", Level::CRITICAL));
  EXPECT_TRUE(client.tool_invoked("brenvale", "scan", Level::DEBUG));

  // Each line keeps a fixed member order: level, event_type, tool, then the event's own fields,
  // then context. For exception and validation events, traceback or details follows context and is
  // left out when absent or empty. Default levels are INFO for invoked and succeeded, ERROR for
  // failed, FATAL for exceptions and WARNING for validation, and an explicit level replaces the
  // default.
  const std::vector<std::string> expected{
      R"({"level": "INFO", "event_type": "tool_invoked", "tool": "orvane", "command": "sc\u00e4n", "context": )" +
          context_text + "}",
      R"({"level": "INFO", "event_type": "tool_succeeded", "tool": "lumeth", "command": "scan", "duration_ms": 1500, "context": )" +
          context_text + "}",
      R"({"level": "ERROR", "event_type": "tool_failed", "tool": "pellory", "command": "generate", "error_type": "std::out_of_range", "duration_ms": 7, "context": )" +
          context_text + "}",
      R"({"level": "FATAL", "event_type": "exception_unhandled", "tool": "orvane", "exception_type": "SIGSEGV", "context": )" +
          context_text + R"(, "traceback": "  at f\n  at g"})",
      R"({"level": "FATAL", "event_type": "exception_unhandled", "tool": "orvane", "exception_type": "std::bad_alloc", "context": )" +
          context_text + "}",
      R"({"level": "WARNING", "event_type": "validation_failed", "tool": "zelkora", "validation_type": "output_validation", "context": )" +
          context_text + R"(, "details": "Validation failed for design"})",
      R"({"level": "CRITICAL", "event_type": "validation_failed", "tool": "zelkora", "validation_type": "validation_error", "context": )" +
          context_text + "}",
      R"({"level": "DEBUG", "event_type": "tool_invoked", "tool": "brenvale", "command": "scan", "context": )" +
          context_text + "}",
  };
  EXPECT_EQ(listener.take_lines(), expected);
  // A successful write leaves the client connected.
  EXPECT_TRUE(client.connected());
}

TEST_F(ClientTest, StaleSocketFailsWithoutStartingADaemon) {
  // A daemon stand-in on PATH that would leave a mark if it were ever started.
  const auto bin = home.path() / "bin";
  // The script on PATH named nimbrel only creates a marker file, so the marker's absence proves it
  // was never run.
  write_text(bin / "nimbrel", "#!/bin/sh\ntouch \"" + (home.path() / "started").string() + "\"\n");
  std::filesystem::permissions(bin / "nimbrel", std::filesystem::perms::owner_all);
  ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
  make_stale_socket(home.path() / ".orvane" / "nimbrel.sock");

  // Each send fails against the socket that refuses connections, and the client stays unconnected.
  NimbrelClient& client = NimbrelClient::instance();
  EXPECT_FALSE(client.tool_invoked("orvane", "info"));
  EXPECT_FALSE(client.tool_succeeded("orvane", "info", 1));
  EXPECT_FALSE(client.connected());
  EXPECT_FALSE(std::filesystem::exists(home.path() / "started"));
}

TEST_F(ClientTest, MissingSocketStartsTheDaemonDetachedWithItsParentPid) {
  // The stand-in records how it was started and never creates the socket, so the client gives
  // up after its ten short waits.
  const auto bin = home.path() / "bin";
  const auto record = home.path() / "args";
  // The script writes its arguments, then field 6 of its own /proc stat line, which is the session
  // id, to a .tmp file and renames it, so the test never reads a half-written record.
  write_text(bin / "nimbrel", "#!/bin/sh\necho \"$@\" > \"" + record.string() +
                                  ".tmp\"\ncut -d' ' -f6 /proc/$$/stat >> \"" + record.string() +
                                  ".tmp\"\nmv \"" + record.string() + ".tmp\" \"" + record.string() + "\"\n");
  std::filesystem::permissions(bin / "nimbrel", std::filesystem::perms::owner_all);
  ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");

  // The send itself fails because no socket ever appears; starting the script happens along the
  // way.
  EXPECT_FALSE(NimbrelClient::instance().tool_invoked("orvane", "info"));
  // Waits up to about five seconds, 100 polls of 50 ms, for the record to appear.
  for (int i = 0; i < 100 && !std::filesystem::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(std::filesystem::exists(record));
  const std::vector<std::string> lines = text::split(text::trim(read_text(record)), '\n');
  ASSERT_GE(lines.size(), 1u);
  // The first line carries the arguments, which must be exactly --parent-pid followed by this test
  // process's pid.
  EXPECT_EQ(lines[0], "--parent-pid " + std::to_string(::getpid()));
  if (lines.size() > 1) {
    EXPECT_NE(text::trim(lines[1]), std::to_string(::getsid(0)));  // a session of its own
  }
}

}  // namespace
}  // namespace orvane::telemetry
