// The libraries of the network, the databases, digests, archives and PDFs are opened when a command
// first needs them: start-up opens none of them, and a command that needs one that cannot be
// opened fails with an error naming it.
#include <gtest/gtest.h>

#include "cli/tool_config.h"
#include "support/run_orvane.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using testing::TempHome;

// Each command runs with the loader's file tracing on; its stderr must name libc and none of the
// listed libraries.
TEST(RuntimeLibraries, StartUpOpensNoneOfThem) {
  TempHome home;
  const std::vector<std::vector<std::string>> commands = {{"--help"},
                                                          {"info"},
                                                          {"data", "migrate", "--help"},
                                                          {"sync", "status", "--help"},
                                                          {"verify", "--help"}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command.front() + " " + command.back());
    // The dynamic loader names every object it opens ("file=libz.so.1 [0];  needed by ...").
    ProcessResult result = testing::run_orvane(command, {{"LD_DEBUG", "files"}});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // Without this check, a loader that ignored LD_DEBUG would let the absence checks pass
    // vacuously.
    ASSERT_NE(result.err.find("file=libc.so.6"), std::string::npos) << result.err;
    // Prefixes without version suffixes, so any soname of each library counts.
    for (const char* library : {"file=libcurl.so", "file=libpq.so", "file=libmariadb.so", "file=libcrypto.so",
                                "file=libzip.so", "file=libhpdf"})
      EXPECT_EQ(result.err.find(library), std::string::npos) << library;
  }
}

// A soname variable points the loader at a file that does not exist, and the command must exit
// with 1 naming both the library and that file.
TEST(RuntimeLibraries, CommandNeedingAMissingLibraryFailsNamingIt) {
  TempHome home;
  std::filesystem::path source = home.path() / "app";
  // The source tree is used only by the zelkora case.
  testing::write_text(source / "main.py", "print('hello')\n");
  struct Case {
    bool built;
    std::string variable, missing, library;
    std::vector<std::string> args;
  };
  // The data and zelkora cases run only when those tools are built; the sync case always runs.
  const std::vector<Case> cases = {
      {ORVANE_HAVE_DATA != 0,
       "ORVANE_LIBPQ_SONAME",
       "libpq-missing.so.5",
       "libpq",
       {"data", "discover", "--source", "postgresql://127.0.0.1:1/app"}},
      {ORVANE_HAVE_ZELKORA != 0,
       "ORVANE_LIBPQ_SONAME",
       "libpq-missing.so.5",
       "libpq",
       {"zelkora", "analyze", "-s", source.string(), "--database-url", "postgresql://127.0.0.1:1/app", "-o",
        (home.path() / "analysis.json").string()}},
      {true,
       "ORVANE_LIBCURL_SONAME",
       "libcurl-missing.so.4",
       "libcurl",
       {"sync", "configure", "--api-key", "key-1234", "--api-url", "http://127.0.0.1:1"}},
  };
  for (const Case& c : cases) {
    if (!c.built) continue;
    SCOPED_TRACE(c.args.front() + " " + c.args[1]);
    // Every case gets the same fixed AWS settings with a local endpoint, besides the soname
    // override for its library.
    ProcessResult result = testing::run_orvane(c.args, {{c.variable, c.missing},
                                                        {"AWS_ACCESS_KEY_ID", "AKIAEXAMPLE"},
                                                        {"AWS_SECRET_ACCESS_KEY", "secret"},
                                                        {"AWS_REGION", "us-east-1"},
                                                        {"AWS_ENDPOINT_URL", "http://127.0.0.1:1"}});
    EXPECT_EQ(result.exit_code, 1);
    // After the library and soname, the expected text carries the loader's own message for the
    // missing file.
    const std::string expected = "This command needs " + c.library + " (" + c.missing +
                                 "), which could not be loaded: " + c.missing +
                                 ": cannot open shared object file";
    // Stdout and stderr are searched together, so the message may appear on either stream.
    EXPECT_NE((result.out + result.err).find(expected), std::string::npos) << result.out << result.err;
  }
}

// With four sonames overridden, the top-level doctor must report libcurl and OpenSSL as missing
// core dependencies.
TEST(RuntimeLibraries, DoctorsReportALibraryThatCannotBeLoaded) {
  TempHome home;
  const std::map<std::string, std::string> env = {{"ORVANE_LIBCURL_SONAME", "libcurl-missing.so.4"},
                                                  {"ORVANE_LIBPQ_SONAME", "libpq-missing.so.5"},
                                                  {"ORVANE_LIBMARIADB_SONAME", "libmariadb-missing.so.3"},
                                                  {"ORVANE_LIBCRYPTO_SONAME", "libcrypto-missing.so.3"}};
  ProcessResult suite = testing::run_orvane({"doctor"}, env);
  EXPECT_NE(suite.out.find("Core dependencies: Missing: libcurl, OpenSSL"), std::string::npos) << suite.out;
  // The data doctor, when built, must name libpq and MariaDB Connector/C with the soname that
  // failed.
  if (ORVANE_HAVE_DATA) {
    ProcessResult data = testing::run_orvane({"data", "doctor"}, env);
    for (const char* line : {"libpq cannot be loaded: libpq-missing.so.5",
                             "MariaDB Connector/C cannot be loaded: libmariadb-missing.so.3"})
      EXPECT_NE(data.out.find(line), std::string::npos) << data.out;
  }
}

}  // namespace
}  // namespace orvane
