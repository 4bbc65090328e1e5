// Coverage analysis, day filters, archive entry names and remediation scripts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "comply/coverage.h"
#include "comply/exporter.h"
#include "comply/remediation.h"
#include "core/error.h"
#include "core/process.h"
#include "temp_dir.h"

namespace orvane::comply {
namespace {

using testing::TempDir;
using testing::TempHome;

// Builds the smallest summary analyze_coverage accepts: a scan_id and one entry per pair, in the
// given order.
Json summary_of(const std::vector<std::pair<std::string, std::string>>& entries) {
  Json list = Json::array();
  for (const auto& [control, type] : entries)
    list.push_back({{"control_id", control}, {"evidence_type", type}});
  return {{"scan_id", "scan-1"}, {"evidence_summary", list}};
}

// Each row lists coverage and missing types per control in the order of the output, and overall is
// the percentage of fully covered controls.
TEST(Coverage, MeasuresEachControlAgainstTheCatalogue) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<double> coverage;
    std::vector<std::vector<std::string>> missing;
    double overall;
  };
  // CC6.1 needs mfa_status and password_policy, so half present gives 50 and, with no control
  // full, overall 0. In the mixed row CC6.3 sorts first at 100 while CC7.2 lacks both types, so
  // overall is 1 of 2 = 50. An unknown control needs nothing, and no entries gives no controls and
  // overall 0.
  const std::vector<Row> rows = {
      {"all required present", {{"CC6.1", "mfa_status"}, {"CC6.1", "password_policy"}}, {100}, {{}}, 100},
      {"half present, extra type ignored",
       {{"CC6.1", "mfa_status"}, {"CC6.1", "other"}},
       {50},
       {{"password_policy"}},
       0},
      {"unknown control needs nothing", {{"ZZ9.9", "anything"}}, {100}, {{}}, 100},
      {"ascending order, mixed",
       {{"CC7.2", "other"}, {"CC6.3", "access_revocations"}},
       {100, 0},
       {{}, {"cloudwatch_alarms", "cloudtrail_status"}},
       50},
      {"no entries", {}, {}, {}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CoverageAnalysis a = analyze_coverage(summary_of(row.entries));
    ASSERT_EQ(a.controls.size(), row.coverage.size());
    for (std::size_t i = 0; i < a.controls.size(); ++i) {
      EXPECT_DOUBLE_EQ(a.controls[i].coverage, row.coverage[i]);
      EXPECT_EQ(a.controls[i].missing_types, row.missing[i]);
    }
    EXPECT_DOUBLE_EQ(a.overall, row.overall);
  }
  // Entries of one control are grouped: CC7.2 appears twice and counts 2, and CC6.3 sorts ahead of
  // it.
  CoverageAnalysis ordered = analyze_coverage(summary_of({{"CC7.2", "x"}, {"CC6.3", "y"}, {"CC7.2", "z"}}));
  EXPECT_EQ(ordered.controls[0].control_id, "CC6.3");
  EXPECT_EQ(ordered.controls[1].evidence_count, 2u);
}

// A scan that could not collect a control says so in `not_collected`; that control covers
// nothing, so the summary is never "100 %" covered.
TEST(Coverage, NotCollectedControlsCoverNothing) {
  // CC6.1 is listed as not collected but its evidence is complete; CC6.3 has no evidence at all
  // and appears only through not_collected.
  Json summary = summary_of({{"CC6.1", "mfa_status"}, {"CC6.1", "password_policy"}});
  summary["not_collected"] = Json::parse(R"([{"control_id": "CC6.3", "reason": "AccessDenied"},
                                             {"control_id": "CC6.1", "reason": "partly"}])");
  const CoverageAnalysis a = analyze_coverage(summary);
  ASSERT_EQ(a.controls.size(), 2u);
  EXPECT_EQ(a.controls[0].control_id, "CC6.1");
  EXPECT_DOUBLE_EQ(a.controls[0].coverage, 100);  // its evidence is there
  EXPECT_EQ(a.controls[1].control_id, "CC6.3");
  EXPECT_DOUBLE_EQ(a.controls[1].coverage, 0);
  // The reason of the first not_collected entry for CC6.3 is kept.
  EXPECT_EQ(a.controls[1].not_collected, "AccessDenied");
  EXPECT_EQ(a.controls[1].missing_types, std::vector<std::string>{"access_revocations"});
  // Only CC6.1 is full, so 1 of 2 controls gives 50.
  EXPECT_EQ(a.fully_covered, 1u);
  EXPECT_DOUBLE_EQ(a.overall, 50);
  // A not_collected entry without control_id is refused with Error.
  EXPECT_THROW(analyze_coverage(Json{{"not_collected", {{{"reason", "x"}}}}}), Error);
}

TEST(Coverage, RejectsMalformedSummaries) {
  // A top-level array, a summary that is an object, an entry without evidence_type and a numeric
  // control_id are each refused.
  for (const char* text :
       {R"([1, 2])", R"({"evidence_summary": {}})", R"({"evidence_summary": [{"control_id": "CC6.1"}]})",
        R"({"evidence_summary": [{"control_id": 6, "evidence_type": "x"}]})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(analyze_coverage(Json::parse(text)), Error);
  }
}

// Two scans in one second share a scan id; neither summary may replace the other.
TEST(Coverage, SummariesOfOneSecondGetTheirOwnFiles) {
  TempDir dir;
  std::vector<std::string> ids;
  // write_evidence_summary rewrites summary["scan_id"] when its file is taken: the first write
  // keeps the id, the next ones get -2 and -3, and the file name follows the final id.
  for (int i = 0; i < 3; ++i) {
    Json summary = {{"scan_id", "scan-20250301-093000"}, {"run", i}};
    const auto path = write_evidence_summary(dir.path(), summary);
    EXPECT_EQ(path.filename().string(),
              "evidence-summary-" + summary["scan_id"].get<std::string>() + ".json");
    // Each file still holds its own run, so no write replaced an earlier one.
    EXPECT_EQ(read_json_file(path)["run"], i);
    EXPECT_EQ(read_json_file(path)["scan_id"], summary["scan_id"]);
    ids.push_back(summary["scan_id"]);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"scan-20250301-093000", "scan-20250301-093000-2",
                                           "scan-20250301-093000-3"}));
}

TEST(Export, DayFiltersKeepMidnightOfTheEndDay) {
  // Each summary is key, size and last-modified time, placed around midnight starting 31 March
  // UTC.
  const std::vector<aws::ObjectSummary> objects = {{"a", 1, "2025-03-30T23:59:59.000Z"},
                                                   {"b", 1, "2025-03-31T00:00:00.000Z"},
                                                   {"c", 1, "2025-03-31T08:00:00.000Z"},
                                                   {"d", 1, "2025-04-01T00:00:00.000Z"}};
  struct Row {
    std::optional<std::string> start, end;
    std::string kept;
  };
  // The end day keeps objects up to and including its own midnight: end 2025-03-31 keeps a and b
  // (exactly 00:00) but drops c at 08:00. A start day drops anything before its midnight.
  for (const Row& row : std::vector<Row>{{std::nullopt, std::nullopt, "abcd"},
                                         {std::nullopt, "2025-03-31", "ab"},
                                         {"2025-03-31", std::nullopt, "bcd"},
                                         {"2025-03-31", "2025-04-01", "bcd"},
                                         {"2025-04-02", std::nullopt, ""}}) {
    SCOPED_TRACE(row.start.value_or("-") + " " + row.end.value_or("-"));
    std::string kept;
    for (const auto& o : filter_by_date(objects, row.start, row.end)) kept += o.key;
    EXPECT_EQ(kept, row.kept);
  }
  // A date not in YYYY-MM-DD form is refused with InvalidValueError.
  EXPECT_THROW(filter_by_date(objects, "31/03/2025", std::nullopt), InvalidValueError);
}

TEST(Export, EntryNamesNeverLeaveTheExtractionFolder) {
  // "." and ".." segments become %2E and %2E%2E, a leading slash and empty segments are dropped, a
  // trailing slash stays. A backslash becomes %5C and a literal "%" becomes %25, so a key
  // containing "%2E" never collides with an escaped dot.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"soc2/CC6.1/2025-03-01/mfa_status-1.json", "soc2/CC6.1/2025-03-01/mfa_status-1.json"},
      {"soc2/x/2025-01-01/../../../etc/passwd", "soc2/x/2025-01-01/%2E%2E/%2E%2E/%2E%2E/etc/passwd"},
      {"/soc2//./a", "soc2/%2E/a"},
      {"soc2/x/", "soc2/x/"},
      {"soc2/a\\..\\b%2E", "soc2/a%5C..%5Cb%252E"},
  };
  for (const auto& [key, name] : rows) {
    SCOPED_TRACE(key);
    EXPECT_EQ(zip_entry_name(key), name);
  }
}

TEST(Remediation, WritesFiveExecutableScriptsThatParse) {
  TempDir dir;
  const auto out = dir.path() / "nested" / "scripts";
  std::vector<std::string> messages;
  // The nested folder does not exist yet; the names returned are the four step scripts and exclude
  // the master script.
  const auto names = write_remediation_scripts(out, [&](const std::string& m) { messages.push_back(m); });
  EXPECT_EQ(names, (std::vector<std::string>{"enable_mfa.py", "update_password_policy.sh",
                                             "enable_guardduty.py", "create_alarms.py"}));
  // Creating the master script is the last progress message.
  EXPECT_EQ(messages.back(), "Creating master remediation script...");
  for (const std::string name : {"enable_mfa.py", "update_password_policy.sh", "enable_guardduty.py",
                                 "create_alarms.py", "run_all_remediations.sh"}) {
    SCOPED_TRACE(name);
    const auto path = out / name;
    ASSERT_TRUE(std::filesystem::exists(path));
    // Only the permission bits are compared, and they must be exactly rwxr-xr-x.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0755));
    const bool python = name.ends_with(".py");
    // Only syntax is checked: py_compile compiles and bash -n parses, and neither runs the script.
    ProcessResult check = python ? run_process({"python3", "-m", "py_compile", path.string()})
                                 : run_process({"bash", "-n", path.string()});
    EXPECT_EQ(check.exit_code, 0) << check.err;
  }
}

// The master script runs the steps in order and stops at the first one that fails, naming it.
TEST(Remediation, MasterScriptStopsAtTheFirstFailingStep) {
  TempDir dir;
  // A null progress callback is accepted; the stubs then replace the four steps while the master
  // script stays as generated.
  write_remediation_scripts(dir.path(), nullptr);
  auto stub = [&](const std::string& name, const std::string& body) {
    testing::write_text(dir.path() / name, body);
  };
  stub("enable_mfa.py", "print('step mfa')\n");
  stub("update_password_policy.sh", "#!/bin/bash\necho 'step policy'\n");
  stub("enable_guardduty.py", "print('step guardduty')\n");
  stub("create_alarms.py", "print('step alarms')\n");
  // Run from elsewhere: the script finds its steps next to itself.
  ProcessResult ok = run_process({"bash", (dir.path() / "run_all_remediations.sh").string()});
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  // Steps run in this fixed order, with a blank line after each step's output.
  EXPECT_NE(ok.out.find("step mfa\n\nstep policy\n\nstep guardduty\n\nstep alarms\n"), std::string::npos)
      << ok.out;
  EXPECT_NE(ok.out.find("✅ All remediation scripts completed"), std::string::npos);

  // The second step now exits 3, so the first step ran and the third never did.
  stub("update_password_policy.sh", "#!/bin/bash\nexit 3\n");
  ProcessResult failed = run_process({"bash", (dir.path() / "run_all_remediations.sh").string()});
  EXPECT_NE(failed.exit_code, 0);
  EXPECT_NE(failed.err.find("❌ Remediation step failed: update_password_policy.sh"), std::string::npos)
      << failed.err;
  EXPECT_NE(failed.out.find("step mfa"), std::string::npos);
  EXPECT_EQ(failed.out.find("step guardduty"), std::string::npos) << failed.out;
  EXPECT_EQ(failed.out.find("All remediation scripts completed"), std::string::npos) << failed.out;
}

// Hard expiry locks users out, so the policy script sets it only when asked.
TEST(Remediation, PasswordPolicySetsHardExpiryOnlyWhenAsked) {
  TempDir dir;
  write_remediation_scripts(dir.path() / "scripts", nullptr);
  const auto bin = dir.path() / "bin";
  std::filesystem::create_directories(bin);
  // An account without a policy: the read answers NoSuchEntity, every other call is echoed.
  testing::write_text(bin / "aws",
                      "#!/bin/bash\nif [ \"$2\" = get-account-password-policy ]; then\n"
                      "  echo 'An error occurred (NoSuchEntity) when calling the GetAccountPasswordPolicy "
                      "operation' >&2; exit 254\nfi\necho \"aws $*\"\n");
  std::filesystem::permissions(bin / "aws", std::filesystem::perms(0755));
  // Putting bin first on PATH makes the script find the fake aws before any real one.
  const std::string path = bin.string() + ":" + std::getenv("PATH");
  const std::string script = (dir.path() / "scripts" / "update_password_policy.sh").string();
  struct Row {
    std::vector<std::string> args;
    bool hard_expiry;
  };
  for (const Row& row : {Row{{}, false}, Row{{"--hard-expiry"}, true}}) {
    std::vector<std::string> command = {"env", "PATH=" + path, "bash", script};
    command.insert(command.end(), row.args.begin(), row.args.end());
    ProcessResult run = run_process(command);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The script carries on after NoSuchEntity and sets length 14 and reuse prevention 24 on both
    // runs.
    EXPECT_NE(run.out.find("aws iam update-account-password-policy --minimum-password-length 14"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("--password-reuse-prevention 24"), std::string::npos) << run.out;
    // --hard-expiry shows up in the echoed command only on the run that passed it.
    EXPECT_EQ(run.out.find("--hard-expiry") != std::string::npos, row.hard_expiry) << run.out;
  }
}

}  // namespace
}  // namespace orvane::comply
