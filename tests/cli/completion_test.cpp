// Completion scripts come from the command tree; the bash one is sourced in a real bash.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/process.h"
#include "core/text.h"
#include "run_orvane.h"
#include "temp_dir.h"

namespace orvane::cli {
namespace {

// What bash completes for the words of `line` (the last word is the one being completed).
std::string complete_in_bash(const std::filesystem::path& script, const std::string& line) {
  std::string program =
      "source '" + script.string() + "'\nCOMP_WORDS=(" + line +
      ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n_orvane\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
  ProcessOptions options;
  options.stdin_text = program;
  ProcessResult result = run_process({"bash", "--norc", "--noprofile"}, options);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return result.out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out = text::split(text, '\n');
  std::erase(out, "");
  return out;
}

// The bash script `orvane completion bash` prints, saved in `dir`.
std::filesystem::path bash_script_in(const testing::TempDir& dir) {
  ProcessResult script = testing::run_orvane({"completion", "bash"});
  EXPECT_EQ(script.exit_code, 0) << script.err;
  auto path = dir / "orvane.bash";
  testing::write_text(path, script.out);
  return path;
}

TEST(Completion, BashCompletesGroupsOptionsAndPaths) {
  testing::TempDir dir;
  const auto path = bash_script_in(dir);

  EXPECT_EQ(lines(complete_in_bash(path, "orvane ve")), std::vector<std::string>{"verify"});
  std::vector<std::string> verify_options = lines(complete_in_bash(path, "orvane verify --"));
  for (const char* option : {"--help", "--version", "--quiet", "--no-color"})
    EXPECT_NE(std::find(verify_options.begin(), verify_options.end(), option), verify_options.end())
        << option;
  std::vector<std::string> drift = lines(complete_in_bash(path, "orvane verify drift --"));
  for (const char* option : {"--state", "--region", "--profile", "--unmanaged", "--import-script"})
    EXPECT_NE(std::find(drift.begin(), drift.end(), option), drift.end()) << option;

  // A path option completes file names.
  testing::write_text(dir / "state-one.tfstate", "{}");
  std::string prefix = (dir / "state-").string();
  EXPECT_EQ(lines(complete_in_bash(path, "orvane verify drift --state " + prefix)),
            std::vector<std::string>{prefix + "one.tfstate"});
}

// An option with a fixed set of values completes those values, in bash and fish alike.
TEST(Completion, ChoiceValuesComplete) {
  testing::TempDir dir;
  const auto path = bash_script_in(dir);
  EXPECT_EQ(lines(complete_in_bash(path, "orvane verify security scan.json --framework ''")),
            (std::vector<std::string>{"soc2", "hipaa", "pci_dss"}));
  EXPECT_EQ(lines(complete_in_bash(path, "orvane verify security scan.json --framework h")),
            std::vector<std::string>{"hipaa"});
  ProcessResult fish = testing::run_orvane({"completion", "fish"});
  EXPECT_NE(fish.out.find("-l framework -x -a 'soc2 hipaa pci_dss'"), std::string::npos) << fish.out;
}

TEST(Completion, EveryShellAndBadInput) {
  for (const char* shell : {"zsh", "fish"}) {
    SCOPED_TRACE(shell);
    ProcessResult script = testing::run_orvane({"completion", shell});
    EXPECT_EQ(script.exit_code, 0) << script.err;
    EXPECT_NE(script.out.find("zelkora"), std::string::npos);
    EXPECT_NE(script.out.find("no-color"), std::string::npos);
  }
  ProcessResult bad = testing::run_orvane({"completion", "tcsh"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("tcsh"), std::string::npos) << bad.err;
  EXPECT_EQ(bad.out, "");
  // fish parses its script without errors when it is installed.
  if (auto fish = find_executable("fish")) {
    testing::TempDir dir;
    testing::write_text(dir / "orvane.fish", testing::run_orvane({"completion", "fish"}).out);
    ProcessResult parsed = run_process({fish->string(), "--no-execute", (dir / "orvane.fish").string()});
    EXPECT_EQ(parsed.exit_code, 0) << parsed.err;
  }
}

}  // namespace
}  // namespace orvane::cli
