// Machine-readable results: SARIF logs that match the SARIF 2.1.0 schema, JSON results, and a
// document on stdout with every human line on stderr.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/json.h"
#include "core/process.h"
#include "run_orvane.h"
#include "temp_dir.h"

namespace orvane::cli {
namespace {

using testing::write_text;

bool has(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

const std::filesystem::path kNodeTools = std::filesystem::path(ORVANE_SOURCE_DIR) / "tests/node";

// Inputs with findings for each checker: a Terraform folder with a syntax error and a naming
// warning, a scan document with an unencrypted bucket and world-open SSH, a secret manifest whose
// encryption key is under-classified.
class MachineOutput : public ::testing::Test {
 public:
  // Each test gets fresh inputs in its own temporary home, so writes by one test, such as the
  // ignore files, cannot reach another.
  void SetUp() override {
    std::filesystem::create_directories(at("tf"));
    write_text(at("tf/main.tf"), "resource \"aws_vpc\" \"Main-Net\" {\n  cidr_block = \"10.0.0.0/16\"\n}\n");
    write_text(at("tf/broken.tf"), "resource \"aws_s3_bucket\" \"b\" {\n  bucket = \"x\"\n\n");
    write_text(at("scan.json"), R"({"resources": [
      {"id": "logs bucket", "type": "aws_s3_bucket", "attributes": {"encryption_enabled": false}},
      {"id": "sg-1", "type": "aws_security_group",
       "attributes": {"ingress_rules": [{"from_port": 22, "cidr_blocks": ["0.0.0.0/0"]}]}}]})");
    // The key is classified "high", which is what sets off the rule requiring encryption keys to
    // be classified as critical.
    write_text(at("manifest.yaml"),
               "secrets:\n- name: MASTER\n  type: encryption_key\n  classification: high\n  used_by: [a]\n");
  }
  // Resolves a name inside the temporary home, which is also the HOME that `run` hands the child,
  // so inputs and outputs sit beside its configuration.
  std::string at(const std::string& name) const { return (home_.path() / name).string(); }
  ProcessResult run(const std::vector<std::string>& args) {
    return testing::run_orvane(args, {{"HOME", home_.path().string()}});
  }
  testing::TempHome home_;
};

// A command that emits SARIF, with one rule id its log must both list as a rule and report as a
// result.
struct Checker {
  std::string name;
  std::vector<std::string> args;
  std::string rule;  // a rule the log must hold
};

// The fixture is passed in so that input paths resolve inside its home. `name` is also the tool
// name the log must carry, as "orvane " + name.
std::vector<Checker> checkers(const MachineOutput& t) {
  return {
      {"verify security", {"verify", "security", t.at("scan.json")}, "network.ssh-open-to-the-world"},
      {"verify terraform", {"verify", "terraform", t.at("tf")}, "terraform.syntax-error"},
      {"codify validate", {"codify", "validate", t.at("tf")}, "terraform.syntax-error"},
      {"secrets audit",
       {"secrets", "audit", "-m", t.at("manifest.yaml")},
       "secrets.encryption-key-must-be-classified-as-critical"},
  };
}

TEST_F(MachineOutput, SarifLogsOfEveryCheckerMatchTheSchema) {
  std::vector<std::string> files;
  for (const Checker& checker : checkers(*this)) {
    SCOPED_TRACE(checker.name);
    std::vector<std::string> args = checker.args;
    const std::string file = at(checker.args[1] + ".sarif");
    args.insert(args.end(), {"--format", "sarif", "-o", file});
    const ProcessResult r = run(args);
    // No `--fail-on` is given, so a run whose findings are reported in the log must still exit 0.
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const Json log = read_json_file(file);
    EXPECT_EQ(log["version"], "2.1.0");
    EXPECT_TRUE(log.contains("$schema"));
    const Json& run0 = log["runs"][0];
    EXPECT_EQ(run0["tool"]["driver"]["name"], "orvane " + checker.name);
    bool rule_listed = false;
    for (const auto& rule : run0["tool"]["driver"]["rules"])
      rule_listed = rule_listed || rule["id"] == checker.rule;
    EXPECT_TRUE(rule_listed) << run0["tool"]["driver"]["rules"].dump(2);
    bool result_found = false;
    // Every result must have a level and message text, not just the result for the checked rule.
    for (const auto& result : run0["results"]) {
      EXPECT_TRUE(result.contains("level") && result["message"].contains("text")) << result.dump();
      if (result["ruleId"] != checker.rule) continue;
      result_found = true;
      const Json& physical = result["locations"][0]["physicalLocation"];
      EXPECT_FALSE(physical["artifactLocation"]["uri"].get<std::string>().empty());
      // The syntax error must point at broken.tf, with a start line of at least 1 and level
      // "error", for both checkers that report it.
      if (checker.rule == "terraform.syntax-error") {
        EXPECT_TRUE(has(physical["artifactLocation"]["uri"], "broken.tf")) << physical.dump();
        EXPECT_GE(physical["region"]["startLine"].get<long long>(), 1);
        EXPECT_EQ(result["level"], "error");
      }
    }
    EXPECT_TRUE(result_found) << run0["results"].dump(2);
    files.push_back(file);
  }
  // The bucket id holds a space: its scan file is a URI reference all the same.
  const Json security = read_json_file(at("security.sarif"));
  EXPECT_EQ(security["runs"][0]["results"][0]["locations"][0]["logicalLocations"][0]["name"], "logs bucket");

  // The skip comes after every check above, so their results still count when the validator is
  // absent.
  if (!std::filesystem::exists(kNodeTools / "node_modules/ajv-draft-04")) {
    GTEST_SKIP() << "the SARIF schema and its validator are not installed: run scripts/setup-deps "
                    "(npm ci in tests/node)";
  }
  // All four logs go to one validator run, and each must appear in its output followed by ": valid
  // SARIF 2.1.0".
  std::vector<std::string> validate = {"node", (kNodeTools / "validate_sarif.js").string()};
  validate.insert(validate.end(), files.begin(), files.end());
  const ProcessResult checked = run_process(validate, {.timeout = std::chrono::seconds(60)});
  EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
  for (const std::string& file : files)
    EXPECT_TRUE(has(checked.out, file + ": valid SARIF 2.1.0")) << checked.out;
}

// stdout holds exactly the document (and parses as one) while the progress goes to stderr.
TEST_F(MachineOutput, DocumentOnStdoutKeepsProgressOnStderr) {
  struct Row {
    std::vector<std::string> args;
    std::string member;  // a member of the document
  };
  // A document is asked for in two ways: `-o -` writes the result to stdout, and `--format json`
  // or `--format sarif` switches the format. Each row names one member that document must hold.
  const std::vector<Row> rows = {
      {{"verify", "terraform", at("tf"), "-o", "-"}, "best_practices"},
      {{"verify", "security", at("scan.json"), "--format", "json"}, "findings"},
      {{"codify", "validate", at("tf"), "--format", "json"}, "syntax"},
      {{"secrets", "audit", "-m", at("manifest.yaml"), "--format", "sarif"}, "runs"},
      {{"secrets", "audit", "-m", at("manifest.yaml"), "-o", "-"}, "issues"},
  };
  for (const Row& row : rows) {
    // The last argument is part of the trace label so that the two `secrets audit` rows, which
    // differ only in their final arguments, can be told apart.
    SCOPED_TRACE(row.args[0] + " " + row.args[1] + " " + row.args.back());
    const ProcessResult r = run(row.args);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const Json document = parse_json(r.out, "stdout");
    EXPECT_TRUE(document.contains(row.member)) << r.out;
    // The progress header (recognised by "v0.") must reach stderr, and the check mark used in
    // human lines must not reach stdout.
    EXPECT_TRUE(has(r.err, "v0.")) << r.err;  // the progress header
    EXPECT_FALSE(has(r.out, "✓")) << r.out;
  }
  // doctor's checks as a document; its exit status still says whether one failed.
  const ProcessResult doctor = run({"doctor", "--format", "json"});
  const Json checks = parse_json(doctor.out, "stdout");
  ASSERT_EQ(checks["sections"][0]["title"], "Installation") << doctor.out;
  EXPECT_FALSE(checks["sections"][1]["checks"].empty());
  // The JSON form keeps the exit status meaningful: it is 0 exactly when the document says
  // healthy.
  EXPECT_EQ(checks["healthy"].get<bool>(), doctor.exit_code == 0) << doctor.out;

  // The emitter's warnings come along in the document.
  const ProcessResult tf = run({"verify", "terraform", at("tf"), "-o", "-"});
  const Json document = parse_json(tf.out, "stdout");
  ASSERT_TRUE(document["warnings"].is_array()) << tf.out;
  bool syntax_warning = false;
  for (const auto& warning : document["warnings"])
    syntax_warning = syntax_warning || has(warning, "Syntax errors");
  EXPECT_TRUE(syntax_warning) << document["warnings"].dump();

  // A result with warnings of its own (an audit's findings of that level) keeps them beside the
  // emitter's.
  write_text(at("unclassified.yaml"), "secrets:\n- name: TOKEN\n  type: api_key\n  used_by: [a]\n");
  const Json audit =
      parse_json(run({"secrets", "audit", "-m", at("unclassified.yaml"), "--format", "json"}).out, "stdout");
  // Exactly one warning-level finding. Its message comes first in `warnings`, and the emitter's
  // own lines, such as the score, follow somewhere after it.
  ASSERT_EQ(audit["summary"]["warnings_found"], 1) << audit.dump(2);
  std::vector<std::string> warnings;
  for (const auto& warning : audit["warnings"]) warnings.push_back(warning.get<std::string>());
  EXPECT_EQ(warnings.front(), "Secret 'TOKEN' has no classification") << audit["warnings"].dump();
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Compliance score: 50.0%"), warnings.end())
      << audit["warnings"].dump();
}

// The json results of the commands that had only text hold the figures their text shows: each
// command runs twice on the same input, and every figure of the document is found in the text.
TEST_F(MachineOutput, JsonResultsHoldTheFiguresOfTheText) {
  const std::string examples = std::string(ORVANE_SOURCE_DIR) + "/examples";
  // `args` is taken by value, so appending `--format json` changes only this copy. The text result
  // joins stdout and stderr, because the figures may be printed on either stream.
  auto twice = [&](std::vector<std::string> args) {
    const ProcessResult text = run(args);
    args.insert(args.end(), {"--format", "json"});
    const ProcessResult json = run(args);
    EXPECT_EQ(text.exit_code, 0) << text.out << text.err;
    EXPECT_EQ(json.exit_code, 0) << json.out << json.err;
    return std::pair{text.out + text.err, parse_json(json.out, "stdout")};
  };
  // Formats a JSON number the way the text is expected to show it: `dollars` gives two decimals
  // (1234.5 becomes "$1234.50"), and `whole` rounds to an integer (66.7 becomes "67").
  auto printed = [](const char* format, const Json& number) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, number.get<double>());
    return std::string(buffer);
  };
  auto dollars = [&](const Json& amount) { return printed("$%.2f", amount); };
  auto whole = [&](const Json& percent) { return printed("%.0f", percent); };

  const auto [cost_text, cost] =
      twice({"verify", "cost", examples + "/verify/aws-scan.json", "--threshold", "200"});
  EXPECT_TRUE(has(cost_text, "Estimated monthly cost: " + dollars(cost["estimate"]["monthly_total"])))
      << cost_text;
  EXPECT_TRUE(has(cost_text, "annual: " + dollars(cost["estimate"]["annual_total"]))) << cost_text;
  // The text lists the first five resources of the breakdown.
  std::size_t listed = 0;
  // The sixth entry makes `listed++ >= 5` true and ends the loop, so only the first five breakdown
  // entries, in the document's iteration order, are looked for in the text.
  for (const auto& [id, entry] : cost["estimate"]["breakdown"].items()) {
    if (listed++ >= 5) break;
    EXPECT_TRUE(has(cost_text, id + " (" + entry["type"].get<std::string>() +
                                   "): " + dollars(entry["monthly_cost"]) + "/month"))
        << id << "\n"
        << cost_text;
  }
  EXPECT_TRUE(has(cost_text, "Potential savings: " + dollars(cost["savings"]["total_potential_savings"])))
      << cost_text;
  EXPECT_FALSE(cost["threshold"]["passed"].get<bool>());
  EXPECT_TRUE(has(cost_text, cost["threshold"]["message"].get<std::string>())) << cost_text;

  const auto [coverage_text, coverage] =
      twice({"comply", "analyze", examples + "/comply/evidence-summary.json"});
  ASSERT_FALSE(coverage["controls"].empty()) << coverage.dump(2);
  // For each control, the coverage percentage must appear rounded. The first "Evidence pieces:"
  // line after the control's heading must be the one carrying its count: the two finds are equal
  // only then, so a count found under another control does not pass.
  for (const auto& control : coverage["controls"]) {
    const std::string id = control["control_id"];
    SCOPED_TRACE(id);
    EXPECT_TRUE(has(coverage_text, id + ": " + whole(control["coverage"]) + "% coverage")) << coverage_text;
    const auto block = coverage_text.find(id + ": " + control["name"].get<std::string>() + "\n");
    ASSERT_NE(block, std::string::npos) << coverage_text;
    EXPECT_EQ(coverage_text.find("   Evidence pieces: " + to_line(control["evidence_count"]) + "\n", block),
              coverage_text.find("   Evidence pieces: ", block));
  }
  // The total is the number of controls in the document, printed as an integer.
  EXPECT_TRUE(has(coverage_text, "Total controls scanned: " + std::to_string(coverage["controls"].size())));
  EXPECT_TRUE(has(coverage_text, "Fully covered: " + to_line(coverage["fully_covered"]) + "\n"));
  EXPECT_TRUE(has(coverage_text, "Overall coverage: " + whole(coverage["overall_coverage"]) + "%\n"))
      << coverage_text;
}

// A suppressed finding stays on its check's line, marked with its reason and left out of the count,
// as the closing list of suppressed findings has it.
TEST_F(MachineOutput, SuppressedFindingsAreMarkedOnTheirCheckLines) {
  // One entry per checker. Only the SSH entry is limited to a resource (sg-1); the other two match
  // their rule on any resource.
  write_text(at("ignore.yaml"),
             "- rule: network.ssh-open-to-the-world\n  resource: sg-1\n  reason: bastion\n"
             "- rule: terraform.syntax-error\n  reason: work in progress\n"
             "- rule: secrets.encryption-key-must-be-classified-as-critical\n  reason: rotated weekly\n");
  struct Row {
    std::vector<std::string> args;
    std::string open;        // the check's line while its finding counts
    std::string suppressed;  // the line once it is suppressed
    std::string marked;      // how the finding is shown then
  };
  const std::vector<Row> rows = {
      {{"verify", "security", at("scan.json")},
       "⚠ Network issues: 1\n",
       "→ Network issues: 0 (1 suppressed)\n",
       "sg-1: SSH (port 22) open to the world (suppressed: bastion)\n"},
      {{"verify", "terraform", at("tf")},
       "⚠ Syntax errors: 1\n",
       "→ Syntax errors: 0 (1 suppressed)\n",
       "broken.tf:1: Syntax error: unclosed block: missing '}' at line 1, column 1 (suppressed: work in "
       "progress)\n"},
      {{"codify", "validate", at("tf")},
       "✗ Syntax errors: 1\n",
       "→ Syntax errors: 0 (1 suppressed)\n",
       "└─ Syntax error: unclosed block: missing '}' at line 1, column 1 (suppressed: work in progress)\n"},
      {{"secrets", "audit", "-m", at("manifest.yaml")},
       "✗ Found 1 critical issues\n",
       "→ Found 0 critical issues (1 suppressed)\n",
       "   • Encryption key 'MASTER' must be classified as critical (suppressed: rotated weekly)\n"},
  };
  // Each row runs twice. Without the file, the check line shows the open finding. With it, the
  // count drops to 0 with "(1 suppressed)", the finding is shown with its reason, the open line
  // disappears and a closing count of suppressed findings appears.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args[1]);
    const ProcessResult plain = run(row.args);
    EXPECT_TRUE(has(plain.out + plain.err, row.open)) << plain.out << plain.err;
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"--ignore-file", at("ignore.yaml")});
    const ProcessResult accepted = run(args);
    // With the only finding suppressed, the run must exit 0.
    ASSERT_EQ(accepted.exit_code, 0) << accepted.out << accepted.err;
    const std::string shown = accepted.out + accepted.err;
    EXPECT_TRUE(has(shown, row.suppressed)) << shown;
    EXPECT_TRUE(has(shown, row.marked)) << shown;
    EXPECT_FALSE(has(shown, row.open)) << shown;
    EXPECT_TRUE(has(shown, "Suppressed 1 findings")) << shown;
  }
}

// A suppression file accepts findings: they leave the gate, stay listed as suppressed, and an
// entry past its date counts them again.
TEST_F(MachineOutput, SuppressionFileAcceptsFindingsUntilItExpires) {
  // The same entry, three ways: with no expiry, with an expiry that has already passed, and with
  // the reason left out (`broken.yaml`).
  const std::string accept = "- rule: network.ssh-open-to-the-world\n  resource: sg-1\n  reason: bastion\n";
  write_text(at("live.yaml"), accept);
  write_text(at("expired.yaml"), accept + "  expires: 2020-01-01\n");
  write_text(at("broken.yaml"), "- rule: network.ssh-open-to-the-world\n  resource: sg-1\n");
  const std::vector<std::string> gated = {"verify", "security", at("scan.json"), "--fail-on", "critical"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = gated;
    args.insert(args.end(), extra.begin(), extra.end());
    return run(args);
  };
  EXPECT_EQ(with({}).exit_code, 2);

  // The JSON document lists the accepted finding under `suppressed`, and that entry's `suppressed`
  // member holds the reason.
  const ProcessResult live = with({"--ignore-file", at("live.yaml"), "--format", "json"});
  EXPECT_EQ(live.exit_code, 0) << live.err;
  EXPECT_TRUE(has(live.err, "Suppressed 1 findings")) << live.err;
  const Json document = parse_json(live.out, "stdout");
  ASSERT_EQ(document["suppressed"].size(), 1u) << live.out;
  EXPECT_EQ(document["suppressed"][0]["suppressed"], "bastion");
  // Suppression is by rule: the accepted rule leaves the findings, other rules on sg-1 stay.
  for (const auto& finding : document["findings"])
    EXPECT_FALSE(finding["rule_id"] == "network.ssh-open-to-the-world" && finding["resource"] == "sg-1")
        << finding;

  // An expired entry no longer accepts its finding, so the gate fails again with exit 2, and
  // stderr names the entry's line.
  const ProcessResult expired = with({"--ignore-file", at("expired.yaml")});
  EXPECT_EQ(expired.exit_code, 2);
  EXPECT_TRUE(has(expired.err, "line 1: entry expired on 2020-01-01")) << expired.err;

  // An entry without a reason makes the whole file an error: exit 1, with the file and line named.
  const ProcessResult broken = with({"--ignore-file", at("broken.yaml")});
  EXPECT_EQ(broken.exit_code, 1);
  EXPECT_TRUE(has(broken.err, "broken.yaml' line 1: every entry needs a 'reason'")) << broken.err;

  // Other checkers read the same file: a codify rule accepted by prefix.
  write_text(at("tf.yaml"), "- tool: codify\n  rule: terraform.*\n  reason: generated code\n");
  const ProcessResult codify =
      run({"codify", "validate", at("tf"), "--fail-on", "low", "--ignore-file", at("tf.yaml")});
  EXPECT_EQ(codify.exit_code, 0) << codify.err;
}

// What acts on findings leaves the accepted ones out: the remediation script does not touch the
// accepted bucket, and the audit's score no longer counts the accepted issue.
TEST_F(MachineOutput, SuppressedFindingsLeaveTheRemediationScriptAndTheScore) {
  write_text(at("ignore.yaml"),
             "- rule: encryption.s3-bucket-not-encrypted\n  resource: logs bucket\n  reason: public logs\n"
             "- rule: secrets.encryption-key-must-be-classified-as-critical\n  reason: rotated weekly\n");
  const std::vector<std::string> ignore = {"--ignore-file", at("ignore.yaml")};
  // Runs `verify security` with the remediation script written to `name` inside the home, and
  // returns the script's text; any extra arguments, such as the ignore file, go at the end.
  auto script_of = [&](const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args = {"verify", "security", at("scan.json"), "--remediation-script", at(name)};
    args.insert(args.end(), extra.begin(), extra.end());
    const ProcessResult r = run(args);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return testing::read_text(at(name));
  };
  const std::string bucket_fix = "# Enable encryption for S3 bucket logs bucket\n";
  const std::string ssh_fix = "# Restrict SSH access for security group sg-1\n";
  const std::string all = script_of("all.sh", {});
  EXPECT_TRUE(has(all, bucket_fix) && has(all, ssh_fix)) << all;
  const std::string accepted = script_of("accepted.sh", ignore);
  // Once the bucket finding is accepted, the script must not mention the bucket at all, not just
  // drop its fix comment; the SSH fix stays.
  EXPECT_FALSE(has(accepted, bucket_fix)) << accepted;
  EXPECT_FALSE(has(accepted, "logs bucket")) << accepted;
  EXPECT_TRUE(has(accepted, ssh_fix)) << accepted;

  // The score over what still counts: the passed checks and the open findings.
  const std::vector<std::string> audit = {"secrets", "audit", "-m", at("manifest.yaml")};
  // A JSON run without the ignore file gives the counts the expected score is worked out from.
  const Json plain =
      parse_json(run({audit[0], audit[1], audit[2], audit[3], "--format", "json"}).out, "stdout");
  const Json& counts = plain["summary"];
  // `open` is `found` less the one suppressed finding. For example, 10 checks with 2 found give
  // `passed` 8 and `open` 1, so the score is 8 / 9 × 100, printed as "88.9%".
  const double found = counts["issues_found"].get<double>() + counts["warnings_found"].get<double>();
  const double passed = counts["total_checks"].get<double>() - found, open = found - 1;
  // Asserting `passed` > 0 keeps the denominator above zero and makes the expected score something
  // other than 0.0%.
  ASSERT_GT(passed, 0) << plain.dump(2);
  char score[32];
  std::snprintf(score, sizeof score, "%.1f%%", passed / (passed + open) * 100);
  std::vector<std::string> args = audit;
  args.insert(args.end(), ignore.begin(), ignore.end());
  const ProcessResult shown = run(args);
  ASSERT_EQ(shown.exit_code, 0) << shown.out << shown.err;
  const std::string text = shown.out + shown.err;
  // The same figure must appear in all three places the audit prints a score.
  for (const std::string line : {"Compliance score: ", "Score: ", "📊 Compliance Score: "})
    EXPECT_TRUE(has(text, line + score)) << line << score << "\n" << text;
  args.insert(args.end(), {"--format", "json"});
  const Json document = parse_json(run(args).out, "stdout");
  // The JSON score must match the same calculation to 1e-9, and the accepted finding must be
  // listed under `suppressed` exactly once.
  EXPECT_NEAR(document["summary"]["compliance_score"].get<double>(), passed / (passed + open) * 100, 1e-9);
  EXPECT_EQ(document["suppressed"].size(), 1u) << document.dump(2);
}

}  // namespace
}  // namespace orvane::cli
