// Bad inputs end to end: wrong kinds of documents, FIFOs and devices, oversized and truncated
// files. Each gives a clear error and exit status 1, and nothing secret reaches a stream or a log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/process.h"
#include "core/text.h"
#include "run_orvane.h"
#include "temp_dir.h"

namespace orvane::cli {
namespace {

namespace stdfs = std::filesystem;
using testing::run_orvane;

// `orvane` with a time limit, for inputs that could make a reader wait forever.
ProcessResult run_limited(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
  // The binary becomes argv[0] so the caller passes only orvane's own arguments.
  args.insert(args.begin(), ORVANE_BINARY);
  // std::map::emplace does not overwrite an existing key, so a value the caller passed for
  // NO_COLOR or ORVANE_TELEMETRY wins over these defaults.
  env.emplace("NO_COLOR", "1");
  env.emplace("ORVANE_TELEMETRY", "false");
  // After 20 seconds the process is stopped and timed_out is set, so a reader blocked on its input
  // fails the test instead of hanging the suite.
  return run_process(args, ProcessOptions{.timeout = std::chrono::seconds(20), .extra_env = env});
}

// Concatenates every file under home/.orvane/logs; the error_code overload makes a missing logs
// directory yield an empty string instead of throwing.
std::string all_logs(const stdfs::path& home) {
  std::string out;
  std::error_code ec;
  for (const auto& entry : stdfs::directory_iterator(home / ".orvane" / "logs", ec))
    out += testing::read_text(entry.path());
  return out;
}

// Well-formed documents of other kinds, a compose file and a package manifest, with none of the
// members the readers require.
const char* const kCompose = "services:\n  web:\n    image: nginx\n    ports: ['80:80']\n";
const char* const kPackage = R"({"name": "shop", "version": "1.0.0", "dependencies": {}})";

// Each reader refuses a document of another kind instead of reading it as an empty one of its own.
TEST(BadInput, WrongDocumentsAreRefused) {
  testing::TempHome home;
  // Builds a path string inside the temporary home for each input and output file.
  const auto at = [&](const char* name) { return (home.path() / name).string(); };
  testing::write_text(at("docker-compose.yml"), kCompose);
  testing::write_text(at("package.json"), kPackage);
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{"secrets", "validate", "-m", at("docker-compose.yml")},
       "not a secret manifest: expected a 'secrets' member (as 'orvane secrets scan' writes)"},
      {{"secrets", "audit", "-m", at("docker-compose.yml")}, "not a secret manifest"},
      {{"secrets", "summary", "-m", at("package.json")}, "not a secret manifest"},
      {{"secrets", "checklist", "-m", at("docker-compose.yml"), "-t", "aws", "-o", at("checklist.md")},
       "not a secret manifest"},
      {{"codify", "generate", at("package.json"), "-o", at("tf")},
       "not a scan document or verification report: expected a 'resources' list"},
      {{"verify", "security", at("package.json")}, "not a scan document or verification report"},
      {{"verify", "cost", at("package.json")}, "not a scan document or verification report"},
      {{"zelkora", "design", "-a", at("package.json"), "-o", at("plan.yaml")},
       "not an analysis document: expected a 'source' mapping (as 'orvane zelkora analyze' writes)"},
      {{"data", "plan", "-a", at("package.json"), "-t", "postgresql", "-o", at("plan.json")},
       "not a discovery document: expected a 'schema' mapping"},
      {{"comply", "analyze", at("package.json")},
       "not an evidence summary: expected an 'evidence_summary' list"},
  };
  // Each case must exit with 1 and show its expected message on either stream.
  for (const Case& c : cases) {
    const ProcessResult r = run_orvane(c.args);
    const std::string shown = text::join(c.args, " ");
    EXPECT_EQ(r.exit_code, 1) << shown << "\n" << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.expected), std::string::npos) << shown << "\n" << r.out << r.err;
  }
  // These are the only output paths the cases name; none may exist once every case has been
  // refused.
  EXPECT_FALSE(stdfs::exists(at("tf"))) << "nothing written for a refused input";
  EXPECT_FALSE(stdfs::exists(at("plan.json")));
  EXPECT_FALSE(stdfs::exists(at("checklist.md")));
}

// A FIFO or a device as input is refused at once; before, open() waited for a writer forever.
TEST(BadInput, FifosAndDevicesAreRefusedAtOnce) {
  testing::TempHome home;
  const stdfs::path fifo = home.path() / "scan.json";
  // A reader that opened this FIFO would block, because no writer ever opens the other end.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const stdfs::path tf = home.path() / "tf";
  stdfs::create_directories(tf);
  // main.tf is a regular file next to the FIFO variables.tf, so codify validate must refuse a FIFO
  // met inside a directory, not only one given directly.
  testing::write_text(tf / "main.tf", "resource \"aws_s3_bucket\" \"b\" {\n  bucket = \"b\"\n}\n");
  ASSERT_EQ(::mkfifo((tf / "variables.tf").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{"verify", "security", fifo.string()}, "'" + fifo.string() + "': not a regular file (a FIFO)"},
      {{"secrets", "validate", "-m", fifo.string()}, "not a regular file (a FIFO)"},
      {{"migrate", "map", fifo.string(), "aws"}, "not a regular file (a FIFO)"},
      {{"zelkora", "design", "-a", fifo.string()}, "not a regular file (a FIFO)"},
      {{"verify", "cost", "/dev/zero"}, "'/dev/zero': not a regular file (a character device)"},
      {{"codify", "validate", tf.string()}, "not a regular file (a FIFO)"},
  };
  // Run under the time limit: timed_out shows a blocking open, and only a nonzero status is
  // required here.
  for (const Case& c : cases) {
    const ProcessResult r = run_limited(c.args);
    const std::string shown = text::join(c.args, " ");
    EXPECT_FALSE(r.timed_out) << shown;
    EXPECT_NE(r.exit_code, 0) << shown << "\n" << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.expected), std::string::npos) << shown << "\n" << r.out << r.err;
  }
}

TEST(BadInput, OversizedDocumentsAreRefusedNamingTheLimit) {
  testing::TempHome home;
  const stdfs::path big = home.path() / "scan.json";
  // About 2 MiB of spaces inside a valid empty resources list: over a 1 MiB limit, under a 3 MiB
  // one.
  testing::write_text(big, "{\"resources\": [" + std::string(2 * 1024 * 1024, ' ') + "]}");
  const ProcessResult refused =
      run_limited({"verify", "security", big.string()}, {{"ORVANE_MAX_DOCUMENT_MB", "1"}});
  EXPECT_EQ(refused.exit_code, 1) << refused.out << refused.err;
  EXPECT_NE((refused.out + refused.err)
                .find("larger than the 1 MiB limit for JSON and YAML documents (set ORVANE_MAX_DOCUMENT_MB"),
            std::string::npos)
      << refused.out << refused.err;
  // The same file under a 3 MiB limit is read and passes, so the refusal above came from its size
  // alone.
  const ProcessResult raised =
      run_limited({"verify", "security", big.string()}, {{"ORVANE_MAX_DOCUMENT_MB", "3"}});
  EXPECT_EQ(raised.exit_code, 0) << raised.out << raised.err;
}

// A scan cut off inside a 40 KB user_data string crashed every reader; now the error is short,
// and the password planted in it reaches neither the terminal nor the log, which is owner-only.
TEST(BadInput, TruncatedDocumentGivesAShortErrorWithoutItsSecrets) {
  testing::TempHome home;
  const stdfs::path scan = home.path() / "scan.json";
  // The user_data string is never closed, so the parser reaches the end of the file inside it,
  // after the 40000 x's and the planted password.
  testing::write_text(
      scan, R"({"resources": [{"id": "i-1", "type": "aws_instance", "attributes": {"user_data": ")" +
                std::string(40000, 'x') + "\\nexport DB_PASSWORD=hunter2-planted");
  for (const char* command : {"security", "cost"}) {
    const ProcessResult r = run_limited({"verify", command, scan.string()});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    const std::string shown = r.out + r.err;
    EXPECT_NE(shown.find("'" + scan.string() + "': invalid JSON: "), std::string::npos) << shown;
    // The variable name stays visible while its value is shown as four asterisks.
    EXPECT_NE(shown.find("DB_PASSWORD=****"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("hunter2"), std::string::npos) << shown;
    // Under 4000 characters although the input is over 40000, so the error does not echo the
    // document.
    EXPECT_LT(shown.size(), 4000u);
  }
  // The log records the error but, like the terminal, never the password.
  const std::string logs = all_logs(home.path());
  EXPECT_NE(logs.find("invalid JSON"), std::string::npos);
  EXPECT_EQ(logs.find("hunter2"), std::string::npos);
  const auto logs_dir = home.path() / ".orvane" / "logs";
  // The logs directory must be exactly owner rwx (0700) and each log file owner read/write (0600),
  // with no group or other bits.
  EXPECT_EQ(stdfs::status(logs_dir).permissions() & stdfs::perms::all, stdfs::perms::owner_all);
  for (const auto& entry : stdfs::directory_iterator(logs_dir))
    EXPECT_EQ(stdfs::status(entry.path()).permissions() & stdfs::perms::all,
              stdfs::perms::owner_read | stdfs::perms::owner_write)
        << entry.path();
}

// A source tree cannot reach outside itself through a link, and a file name cannot put an
// escape sequence on the terminal.
TEST(BadInput, AnalysisStaysInsideTheSourceTreeAndEscapesNames) {
  testing::TempHome home;
  const stdfs::path source = home.path() / "src", outside = home.path() / "outside";
  stdfs::create_directories(source);
  stdfs::create_directories(outside);
  testing::write_text(outside / "secret.py", "import os\n");
  // app.py is a link to a file outside the source tree.
  stdfs::create_symlink(outside / "secret.py", source / "app.py");
  testing::write_text(source / "inner.py", "import os\n");
  // alias.py is a relative link to a file inside the tree.
  stdfs::create_symlink("inner.py", source / "alias.py");
  // The name begins with an escape character and the content is not valid UTF-8.
  testing::write_text(source / "\x1b[2Jx.py", "\xff\xfe not text\n");
  const stdfs::path analysis = home.path() / "analysis.json";
  const ProcessResult r = run_limited(
      {"zelkora", "analyze", "--source", source.string(), "--no-use-ai", "--output", analysis.string()});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string document = testing::read_text(analysis);
  EXPECT_EQ(document.find("app.py"), std::string::npos) << "a link out of the tree is not read";
  EXPECT_NE(document.find("alias.py"), std::string::npos) << "a link inside the tree still is";
  // No raw escape byte may reach either stream.
  EXPECT_EQ((r.out + r.err).find('\x1b'), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.err.find("\\u001b[2Jx.py"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace orvane::cli
