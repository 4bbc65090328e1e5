#include "doctor/checks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cli/tool_config.h"
#include "support/temp_dir.h"

namespace orvane::doctor {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// A PATH holding only the stub programs a test writes, plus /bin for the shell itself.
class StubPath {
 public:
  StubPath() : path_("PATH", dir_.path().string()) {}
  void add(const std::string& name, const std::string& script) {
    std::filesystem::path file = dir_ / name;
    testing::write_text(file, "#!/bin/sh\n" + script + "\n");
    ::chmod(file.c_str(), 0755);
  }
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  TempDir dir_;
  ScopedEnv path_;
};

TEST(DoctorChecks, TerraformVersions) {
  struct Row {
    const char* name;
    std::string script;
    CheckStatus status;
    std::string message;
    std::string details;
  };
  const std::vector<Row> rows = {
      {"current", "echo 'Terraform v1.6.2'; echo 'on linux_amd64'", CheckStatus::pass, "Terraform 1.6.2",
       "Terraform v1.6.2"},
      {"old", "echo 'Terraform v0.14.11'", CheckStatus::warn, "Terraform 0.14.11 (recommend 1.0+)",
       "Some features may not work with older versions"},
      {"odd first line", "echo 'OpenTofu build x'", CheckStatus::pass, "Terraform installed",
       "OpenTofu build x"},
      {"empty", "true", CheckStatus::pass, "Terraform installed", ""},
      {"major past any integer", "echo 'Terraform v99999999999999999999999.1.0'", CheckStatus::pass,
       "Terraform 99999999999999999999999.1.0", "Terraform v99999999999999999999999.1.0"},
      {"leading zeros", "echo 'Terraform v00.15.0'", CheckStatus::warn, "Terraform 00.15.0 (recommend 1.0+)",
       "Some features may not work with older versions"},
      {"failing", "echo 'plugin cache broken' >&2; exit 3", CheckStatus::warn,
       "Terraform not working correctly", "plugin cache broken"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StubPath path;
    path.add("terraform", row.script);
    CheckResult result = check_terraform();
    EXPECT_EQ(result.name, "Terraform");
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.message, row.message);
    EXPECT_EQ(result.details, row.details);
  }
}

TEST(DoctorChecks, MissingPrograms) {
  StubPath path;
  ScopedEnv heroku_key("HEROKU_API_KEY", std::nullopt);
  CheckResult terraform = check_terraform();
  EXPECT_EQ(terraform.status, CheckStatus::warn);
  EXPECT_EQ(terraform.message, "Not installed");
  EXPECT_TRUE(terraform.details.ends_with("for full functionality"));
  CheckResult aws = check_aws_cli();
  EXPECT_EQ(aws.status, CheckStatus::warn);
  EXPECT_EQ(aws.message, "Not installed (optional)");
  EXPECT_EQ(aws.details, "Some AWS operations may require AWS CLI");
  CheckResult heroku = check_heroku_credentials();
  EXPECT_EQ(heroku.status, CheckStatus::fail);
  EXPECT_EQ(heroku.details, "Set HEROKU_API_KEY environment variable");
  CheckResult entries = check_cli_entry_points(std::nullopt);
  EXPECT_EQ(entries.status, CheckStatus::fail);
  EXPECT_EQ(entries.message, "No commands available");
}

TEST(DoctorChecks, AwsCliOutputs) {
  StubPath path;
  path.add("aws", "echo 'aws-cli/2.15.0 Python/3.11.6 Linux/6.1'");
  CheckResult result = check_aws_cli();
  EXPECT_EQ(result.status, CheckStatus::pass);
  EXPECT_EQ(result.message, "aws-cli/2.15.0");
  EXPECT_EQ(result.details, "aws-cli/2.15.0 Python/3.11.6 Linux/6.1");

  path.add("aws", "echo 'aws-cli/1.18.69 Python/2.7' >&2");
  result = check_aws_cli();
  EXPECT_EQ(result.status, CheckStatus::pass);
  EXPECT_EQ(result.message, "aws-cli/1.18.69");

  path.add("aws", "echo 'bad install' >&2; exit 1");
  result = check_aws_cli();
  EXPECT_EQ(result.status, CheckStatus::warn);
  EXPECT_EQ(result.message, "Not working correctly (optional)");
  EXPECT_EQ(result.details, "bad install");
}

// The check runs what this build has: the suite and each of its built tool groups.
TEST(DoctorChecks, EntryPointsOfThisBuild) {
  std::vector<ToolAvailability> tools;
  if (ORVANE_HAVE_VERIFY) tools.push_back({"Lumeth", "lumeth", ToolPresence::with_cli, "verify"});
  tools.push_back({"Galdrin", "galdrin", ToolPresence::absent, "data"});  // absent: not run
  CheckResult built = check_cli_entry_points(tools);  // finds the orvane built next to this test
  EXPECT_EQ(built.status, CheckStatus::pass) << built.message;
  EXPECT_EQ(built.message, "All commands configured");
  EXPECT_EQ(built.details.rfind("✓ orvane\n", 0), 0u) << built.details;

  StubPath path;
  path.add("orvane", "[ \"$1\" = --help ] && exit 0; exit 2");
  CheckResult broken = check_cli_entry_points(path.dir() / "orvane", tools);
  if (ORVANE_HAVE_VERIFY) {
    EXPECT_EQ(broken.status, CheckStatus::warn);
    EXPECT_EQ(broken.message.rfind("Missing: orvane verify", 0), 0u) << broken.message;
  }
  EXPECT_EQ(broken.details, "✓ orvane");
}

TEST(DoctorChecks, HerokuCredentials) {
  StubPath path;
  {
    ScopedEnv key("HEROKU_API_KEY", "abcdefgh");
    EXPECT_EQ(check_heroku_credentials().details, "HEROKU_API_KEY: ****");
  }
  {
    ScopedEnv key("HEROKU_API_KEY", "abcdefghi");
    CheckResult result = check_heroku_credentials();
    EXPECT_EQ(result.status, CheckStatus::pass);
    EXPECT_EQ(result.message, "API key configured");
    EXPECT_EQ(result.details, "HEROKU_API_KEY: abcd...fghi");
  }
  ScopedEnv key("HEROKU_API_KEY", "");
  path.add("heroku", "echo ' dev@example.com '");
  CheckResult result = check_heroku_credentials();
  EXPECT_EQ(result.message, "Logged in via CLI");
  EXPECT_EQ(result.details, "User: dev@example.com");
  path.add("heroku", "echo 'not logged in' >&2; exit 100");
  result = check_heroku_credentials();
  EXPECT_EQ(result.status, CheckStatus::fail);
  EXPECT_EQ(result.details, "Set HEROKU_API_KEY or run 'heroku login'");
}

TEST(DoctorChecks, ToolsAndComponents) {
  EXPECT_EQ(tool_check_result("Umbrix", "umbrix", ToolPresence::with_cli).details,
            "Module: umbrix, CLI: Yes");
  CheckResult core_only = tool_check_result("Galdrin", "galdrin", ToolPresence::core_only);
  EXPECT_EQ(core_only.status, CheckStatus::pass);
  EXPECT_EQ(core_only.message, "Available (no CLI)");
  EXPECT_EQ(core_only.details, "Module: galdrin, CLI: No");
  EXPECT_EQ(tool_check_result("Kestrin", "kestrin", ToolPresence::absent).status, CheckStatus::fail);
  // The check looks its id up in the table it is given; an id the table lacks is absent.
  const std::vector<ToolAvailability> table = {{"Umbrix", "umbrix", ToolPresence::with_cli}};
  EXPECT_EQ(check_tool_availability("Umbrix", "umbrix", table).message, "Available");
  EXPECT_EQ(check_tool_availability("Zelkora", "zelkora", table).message, "Not available");

  CheckResult all = check_core_dependencies();
  EXPECT_EQ(all.status, CheckStatus::pass);
  EXPECT_NE(all.details.find("CLI11=="), std::string::npos) << all.details;
  EXPECT_NE(all.details.find("libcurl=="), std::string::npos);
  CheckResult some = summarise_components({{"CLI11", true, "2.3"}, {"yaml", false, ""}, {"hcl", false, ""}});
  EXPECT_EQ(some.status, CheckStatus::fail);
  EXPECT_EQ(some.message, "Missing: yaml, hcl");
  EXPECT_EQ(some.details, "Installed: CLI11");
  EXPECT_EQ(summarise_components({{"yaml", false, ""}}).details, "");
  EXPECT_EQ(summarise_components({{"x", true, ""}}).details, "x==unknown");

  CheckResult runtime = check_runtime_version();
  EXPECT_EQ(runtime.status, CheckStatus::pass);
  EXPECT_FALSE(runtime.details.empty());
}

TEST(DoctorChecks, AwsCredentialsWithoutAnyAndUnreachable) {
  TempDir home;
  ScopedEnv h("HOME", home.path().string());
  ScopedEnv a("AWS_ACCESS_KEY_ID", std::nullopt);
  ScopedEnv s("AWS_SECRET_ACCESS_KEY", std::nullopt);
  ScopedEnv p("AWS_PROFILE", std::nullopt);
  ScopedEnv meta("AWS_EC2_METADATA_DISABLED", "true");
  CheckResult none = check_aws_credentials();
  EXPECT_EQ(none.status, CheckStatus::fail);
  EXPECT_EQ(none.message, "No credentials configured") << none.details;

  ScopedEnv a2("AWS_ACCESS_KEY_ID", "AKIDEXAMPLE");
  ScopedEnv s2("AWS_SECRET_ACCESS_KEY", "secret");
  ScopedEnv endpoint("AWS_ENDPOINT_URL", "http://127.0.0.1:" + std::to_string(testing::free_port()));
  CheckResult unreachable = check_aws_credentials();
  EXPECT_EQ(unreachable.status, CheckStatus::fail);
  EXPECT_EQ(unreachable.message, "Could not reach AWS") << unreachable.details;
}

TEST(DoctorChecks, ChildTimeLimit) {
  StubPath path;
  path.add("terraform", "exec /bin/sleep 30");
  CheckResult result = check_terraform();
  EXPECT_EQ(result.status, CheckStatus::warn);
  EXPECT_EQ(result.message, "Timeout checking version");
}

}  // namespace
}  // namespace orvane::doctor
