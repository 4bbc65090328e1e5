/*
 * Tests the payload builders on small JSON documents. Tables of documents and expected results pin
 * down which top-level keys select which tool. They also check how a document's summary is merged
 * with counts taken from its findings, and how findings with missing fields receive defaults and
 * ids. The last case checks the key order of the final payload and the cap of 100 findings sent,
 * while the summary still counts all of them.
 */
#include "sync/payload.h"

#include <gtest/gtest.h>

#include "core/json.h"

namespace orvane::sync {
namespace {

TEST(SyncPayload, DetectsToolFromTopLevelKeys) {
  struct Row {
    const char* document;
    std::optional<std::string> tool;
  };
  // A non-empty tool field wins; otherwise the keys decide. Validations beat resources and schema
  // beats resources, while resources alone mean verify. Secrets with evidence mean comply, but
  // with compliance_summary they mean umbrix.
  const std::vector<Row> rows = {
      {R"({"tool": "zelkora", "resources": []})", "zelkora"},
      {R"({"tool": "", "resources": []})", "verify"},  // an empty tool names none: the keys decide
      {R"({"tool": null, "mappings": []})", "migrate"},
      {R"({"tool": ""})", std::nullopt},
      {R"({"validations": {}, "resources": []})", "verify"},
      {R"({"mappings": [], "terraform": {}})", "migrate"},
      {R"({"migration": {}})", "migrate"},
      {R"({"import_commands": []})", "codify"},
      {R"({"evidence": [], "secrets": []})", "comply"},
      {R"({"secrets": [], "compliance_summary": {}})", "umbrix"},
      {R"({"boundaries": [], "tables": []})", "zelkora"},
      {R"({"schema": {}, "resources": []})", "galdrin"},
      {R"({"resources": []})", "verify"},
      {R"({"report": {}, "compliance_summary": {}})", std::nullopt},
      {R"([1, 2])", std::nullopt},
  };
  // A document with no known key, and one that is not an object, have no tool.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.document);
    EXPECT_EQ(detect_tool(parse_json(row.document)), row.tool);
  }
}

TEST(SyncPayload, SummaryAndFindingsCombine) {
  // A summary with total_resources 12 and critical 2 plus three findings, one CRITICAL.
  Json document = parse_json(R"({
    "summary": {"total_resources": 12, "critical": 2, "high": 1},
    "findings": [
      {"severity": "CRITICAL", "type": "aws_s3_bucket", "resource": "logs", "message": "Public bucket", "fix": "Block it"},
      {"id": "f-9", "resource_type": "aws_iam_role", "resource_id": "admin", "issue": "Wildcard", "severity": "high", "remediation": "Scope it"},
      {"description": "No tags"}
    ]})");
  // Worked counts: issues_found is 3, one per finding. Critical is the summary's 2 plus 1 CRITICAL
  // finding, so severity is matched regardless of case. High is 1 + 1 = 2, the finding with no
  // severity counts as medium, and low stays 0.
  Json summary = extract_summary(document);
  EXPECT_EQ(summary, parse_json(R"({"resources_scanned": 12, "issues_found": 3, "critical": 3,
                                     "high": 2, "medium": 1, "low": 0})"));
  Json findings = extract_findings(document);
  ASSERT_EQ(findings.size(), 3u);
  // Findings written with type, resource, message and fix are mapped to the output names, and an
  // id built from the position is used when none is given.
  EXPECT_EQ(findings[0],
            parse_json(R"({"id": "finding-0", "resource_type": "aws_s3_bucket", "resource_id": "logs",
                                        "issue": "Public bucket", "severity": "CRITICAL", "remediation": "Block it"})"));
  EXPECT_EQ(findings[1]["id"], "f-9");
  EXPECT_EQ(findings[1]["remediation"], "Scope it");
  // A finding with only a description takes it as the issue. Both resource fields default to
  // "unknown", severity to medium and remediation to empty, and the id uses index 2.
  EXPECT_EQ(findings[2],
            parse_json(R"({"id": "finding-2", "resource_type": "unknown", "resource_id": "unknown",
                                        "issue": "No tags", "severity": "medium", "remediation": ""})"));
}

TEST(SyncPayload, ValidationsAndResourcesDocuments) {
  Json validations = parse_json(R"({"validations": {
    "security": {"issues": [{"severity": "High", "resource": "sg-1", "message": "Open port"}, {"issue": "Weak"}]},
    "cost": {"issues": [{"severity": "info", "resource_type": "aws_instance", "resource_id": "i-1", "remediation": "Resize"}]},
    "drift": {"passed": true}}})");
  // With no summary or resources, resources_scanned is 0. Counts come from the issues under each
  // validation: "High" counts as high, the issue without severity as medium, and "info" as none of
  // the four. drift has no issues list.
  EXPECT_EQ(extract_summary(validations),
            parse_json(R"({"resources_scanned": 0, "issues_found": 3, "critical": 0,
                                                          "high": 1, "medium": 1, "low": 0})"));
  Json findings = extract_findings(validations);
  ASSERT_EQ(findings.size(), 3u);
  // Ids join the validation name and the issue's index within it, and resource_type falls back to
  // the validation name.
  EXPECT_EQ(findings[0],
            parse_json(R"({"id": "security-0", "resource_type": "security", "resource_id": "sg-1",
                                        "issue": "Open port", "severity": "High", "remediation": ""})"));
  EXPECT_EQ(findings[1]["id"], "security-1");
  EXPECT_EQ(findings[1]["severity"], "medium");
  // An issue with no text gets "Unknown issue", while its own resource_type is kept.
  EXPECT_EQ(findings[2], parse_json(R"({"id": "cost-0", "resource_type": "aws_instance", "resource_id": "i-1",
                                        "issue": "Unknown issue", "severity": "info", "remediation": "Resize"})"));

  Json resources = parse_json(R"({"resources": [{}, {}, {}, {}]})");
  // With a resources list, its length of 4 is the count, and it yields no findings.
  EXPECT_EQ(extract_summary(resources)["resources_scanned"], 4);
  EXPECT_TRUE(extract_findings(resources).empty());
}

TEST(SyncPayload, PayloadKeysInOrderAndFindingsCapped) {
  Json document = Json::object();
  document["findings"] = Json::array();
  for (int i = 0; i < 150; ++i)
    document["findings"].push_back({{"id", "f" + std::to_string(i)}, {"severity", "low"}});
  // 150 findings, built in the loop above, go past the cap.
  Json payload = build_payload(document, "comply", "aws");
  std::vector<std::string> keys;
  for (const auto& [key, value] : payload.items()) keys.push_back(key);
  // Keys are compared in iteration order, so the payload object must keep insertion order.
  EXPECT_EQ(keys, (std::vector<std::string>{"tool", "provider", "status", "summary", "findings"}));
  EXPECT_EQ(payload["status"], "completed");
  ASSERT_EQ(payload["findings"].size(), 100u);
  // The first 100 are kept, so the last one sent is f99.
  EXPECT_EQ(payload["findings"][99]["id"], "f99");
  // The summary still counts every finding, not only those sent.
  EXPECT_EQ(payload["summary"]["issues_found"], 150);
  EXPECT_EQ(payload["summary"]["low"], 150);
}

}  // namespace
}  // namespace orvane::sync
