// The scan report the verify commands write: the type summary and the document's key order.
#include "verify/verification_report.h"

#include <gtest/gtest.h>

namespace orvane::verify {
namespace {

TEST(VerificationReport, TypeSummaryListsFiveTypesByCountKeepingFirstSeenOrderOnTies) {
  Json resources = Json::array();
  for (const char* type : {"b", "a", "a", "c", "b", "d", "e", "f", "g"})
    resources.push_back(Json{{"type", type}});
  resources.push_back(Json{{"resource_type", "a"}});
  resources.push_back(Json{{"service_type", "postgres"}});
  resources.push_back("text record");
  // Types come from "type" or else "resource_type", and the service_type record and the bare
  // string each count as a type of their own. That makes nine types: five are shown by count with
  // c, d and e in first-seen order, and the other four are summarised.
  EXPECT_EQ(type_summary(resources),
            (std::vector<std::string>{"a: 3", "b: 2", "c: 1", "d: 1", "e: 1", "... and 4 more types"}));
  // The dump comparison also fixes key order. A non-object resource such as 42 is stored as the
  // string "42" and still counted in resources_scanned.
  const Json report = build_report("aws", "us-east-1", Json::array({Json{{"id", "x"}}, 42}));
  EXPECT_EQ(
      report.dump(),
      R"({"provider":"aws","region":"us-east-1","tool":"verify","resources":[{"id":"x"},"42"],"summary":{"resources_scanned":2}})");
}

}  // namespace
}  // namespace orvane::verify
