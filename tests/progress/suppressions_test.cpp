// Suppression files: which findings an entry accepts, expired entries, and malformed files.
#include "progress/suppressions.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace orvane::progress {
namespace {

// Three entries: one narrowed by tool, rule and resource; one with glob patterns for rule and
// resource; one matching a resource alone until its expiry date.
const char* kFile = R"(ignore:
  - tool: verify
    rule: network.ssh-open-to-the-world
    resource: sg-bastion
    reason: bastion host, reviewed
  - rule: terraform.*
    resource: legacy/*
    reason: legacy code, frozen
  - resource: OLD_KEY
    reason: retired next sprint
    expires: 2026-01-31
)";

// Each finding tests one entry: 0 matches the first, 1 differs only in resource, 2 and 3 differ
// only in file, and 4 has the expiring resource.
std::vector<Finding> sample() {
  return {
      {.rule_id = "network.ssh-open-to-the-world",
       .severity = "critical",
       .message = "a",
       .resource = "sg-bastion"},
      {.rule_id = "network.ssh-open-to-the-world",
       .severity = "critical",
       .message = "b",
       .resource = "sg-web"},
      {.rule_id = "terraform.syntax-error", .severity = "high", .message = "c", .file = "legacy/main.tf"},
      {.rule_id = "terraform.syntax-error", .severity = "high", .message = "d", .file = "app/main.tf"},
      {.rule_id = "secrets.x", .severity = "medium", .message = "e", .resource = "OLD_KEY"},
  };
}

TEST(Suppressions, EntriesMatchByToolRuleAndResourceUntilTheyExpire) {
  // The second argument names the file in the messages that parse and expired produce.
  const Suppressions suppressions = Suppressions::parse(kFile, ".orvaneignore");
  ASSERT_EQ(suppressions.entries().size(), 3u);
  EXPECT_EQ(suppressions.entries()[1].line, 6);

  std::vector<Finding> before = sample();
  // The date string is today; an entry stays active up to and including its expiry day.
  suppressions.apply("verify", before, "2026-01-31");
  EXPECT_EQ(before[0].suppressed, "bastion host, reviewed");
  EXPECT_FALSE(before[1].suppressed);  // another resource
  EXPECT_EQ(before[2].suppressed, "legacy code, frozen");
  EXPECT_FALSE(before[3].suppressed);
  EXPECT_EQ(before[4].suppressed, "retired next sprint");  // the last day still counts
  EXPECT_TRUE(suppressions.expired("2026-01-31").empty());

  std::vector<Finding> other_tool = sample();
  // The same findings under another tool name lose the first entry, which is limited to verify.
  suppressions.apply("codify", other_tool, "2026-01-01");
  EXPECT_FALSE(other_tool[0].suppressed);  // the first entry is verify's only

  std::vector<Finding> after = sample();
  // One day past expiry, the entry no longer suppresses, and expired() reports it with its file,
  // line, date and reason.
  suppressions.apply("secrets", after, "2026-02-01");
  EXPECT_FALSE(after[4].suppressed);
  const auto expired = suppressions.expired("2026-02-01");
  ASSERT_EQ(expired.size(), 1u);
  EXPECT_EQ(expired[0],
            "'.orvaneignore' line 9: entry expired on 2026-01-31, its findings count again "
            "(retired next sprint)");
}

// Each malformed entry raises a UsageError naming the file and the entry's first line; a YAML
// syntax error names only the file.
TEST(Suppressions, MalformedFilesNameTheLine) {
  struct Row {
    std::string text, error;
  };
  for (const Row& row : std::vector<Row>{
           {"- rule: a\n  reason: ok\n- rule: b\n", "'f' line 3: every entry needs a 'reason'"},
           {"- reason: everything\n", "'f' line 1: an entry needs a tool, rule or resource to match"},
           {"- rule: a\n  reason: r\n  expires: soon\n", "'f' line 1: 'expires' must be a date YYYY-MM-DD"},
           {"- rule: a\n  reason: r\n  owner: me\n", "'f' line 1: unknown key 'owner'"},
           {"- rule: [a\n", "'f': invalid YAML"},
           {"rules: []\n", "'f' line 1: expected a list of entries or a mapping with 'ignore'"},
       }) {
    SCOPED_TRACE(row.text);
    try {
      Suppressions::parse(row.text, "f");
      ADD_FAILURE() << "no error";
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(row.error), std::string::npos) << e.what();
    }
  }
  // Empty text parses to no entries rather than an error.
  EXPECT_TRUE(Suppressions::parse("", "f").entries().empty());
}

}  // namespace
}  // namespace orvane::progress
