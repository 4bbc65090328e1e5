// Findings: rule ids that stay put across findings of one kind, and their SARIF form.
#include "progress/findings.h"

#include <gtest/gtest.h>

#include "progress/sarif.h"

namespace orvane::progress {
namespace {

// Per the table, a rule id is the check name, a dot, and the text in lower case with hyphens,
// after dropping quoted names, numbers, parenthesised parts, anything after a colon, and
// apostrophes; underscores become hyphens.
TEST(Findings, RuleIdsLeaveOutWhatVariesBetweenFindings) {
  struct Row {
    std::string check, text, id;
  };
  for (const Row& row : std::vector<Row>{
           {"network", "Database port 5432 open to the world", "network.database-port-open-to-the-world"},
           {"network", "SSH (port 22) open to the world", "network.ssh-open-to-the-world"},
           {"iam", "Policy has overly broad action: s3:*", "iam.policy-has-overly-broad-action"},
           {"secrets", "Secret 'A B' violates SOC2 rotation policy (90 days)",
            "secrets.secret-violates-soc2-rotation-policy"},
           {"terraform", "Resource 'Main-Net' doesn't follow naming convention",
            "terraform.resource-doesnt-follow-naming-convention"},
           {"terraform", "missing_backend", "terraform.missing-backend"},
       }) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(rule_id_of(row.check, row.text), row.id);
  }
  // quoted_name returns the text between the first pair of single quotes, and an empty string when
  // there is none.
  EXPECT_EQ(quoted_name("Encryption key 'MASTER' must be classified"), "MASTER");
  EXPECT_EQ(quoted_name("no name here"), "");
}

TEST(Findings, SarifLogListsEachRuleOnceAndLocatesResults) {
  const std::vector<Finding> findings = {
      {.rule_id = "t.syntax", .severity = "high", .message = "bad", .file = "dir one/a#b.tf", .line = 3},
      {.rule_id = "t.syntax", .severity = "high", .message = "worse", .file = "b.tf"},
      {.rule_id = "t.name", .severity = "low", .message = "n", .resource = "r-1", .suppressed = "accepted"},
  };
  // The first argument is the tool's name and version; the last list becomes the run's execution
  // notifications.
  const Json log = sarif_log({"orvane test", "1.2.3"}, findings, {"careful"});
  // The log declares SARIF version 2.1.0.
  EXPECT_EQ(log["version"], "2.1.0");
  const Json& run = log["runs"][0];
  // Rules are listed once each in first-seen order, so t.syntax is index 0 and t.name index 1, and
  // each result points at its rule by that index.
  ASSERT_EQ(run["tool"]["driver"]["rules"].size(), 2u);
  EXPECT_EQ(run["tool"]["driver"]["rules"][1]["id"], "t.name");
  const Json& results = run["results"];
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[1]["ruleIndex"], 0);
  EXPECT_EQ(results[2]["ruleIndex"], 1);
  EXPECT_EQ(results[0]["level"], "error");
  EXPECT_EQ(results[2]["level"], "note");
  const Json& physical = results[0]["locations"][0]["physicalLocation"];
  // The file path is percent-encoded as a URI: the space becomes %20 and # becomes %23.
  EXPECT_EQ(physical["artifactLocation"]["uri"], "dir%20one/a%23b.tf");
  EXPECT_EQ(physical["region"]["startLine"], 3);
  // A finding without a line number gets a physical location but no region.
  EXPECT_FALSE(results[1]["locations"][0]["physicalLocation"].contains("region"));
  // A finding with only a resource gets a logical location named after it.
  EXPECT_EQ(results[2]["locations"][0]["logicalLocations"][0]["name"], "r-1");
  // A suppressed finding carries its suppression reason as the justification.
  EXPECT_EQ(results[2]["suppressions"][0]["justification"], "accepted");
  EXPECT_EQ(run["invocations"][0]["toolExecutionNotifications"][0]["message"]["text"], "careful");
  EXPECT_EQ(sarif_level("medium"), "warning");
}

}  // namespace
}  // namespace orvane::progress
