/*
 * Checks what DependencyAnalyzer::analyze derives from a parsed resource list: a graph of which
 * resource refers to which, a sorted order, and statistics. The chain test resolves attribute
 * references such as subnet_id and vpc_id against the ids in the list. The empty case pins the
 * exact empty document.
 */
#include "codify/dependency_analyzer.h"

#include <gtest/gtest.h>

namespace orvane::codify {
namespace {

TEST(DependencyAnalyzer, InstanceSubnetVpcChain) {
  const Json resources = parse_json(R"([
    {"id": "i-1", "type": "aws_instance", "attributes": {"subnet_id": "subnet-1", "security_groups": ["sg-1"],
                                                         "vpc_security_group_ids": ["sg-1", "sg-gone"]}},
    {"id": "subnet-1", "type": "aws_subnet", "attributes": {"vpc_id": "vpc-1"}},
    {"id": "subnet-2", "type": "aws_subnet", "attributes": {"vpc_id": "vpc-elsewhere"}},
    {"id": "sg-1", "type": "aws_security_group", "attributes": {}},
    {"id": "vpc-1", "type": "aws_vpc", "attributes": {}}])");
  const Json result = DependencyAnalyzer().analyze(resources);
  // Only references to ids in the list become edges, so sg-gone and vpc-elsewhere drop out. sg-1,
  // named in both group attributes, appears once. Resources with no outgoing edge get no key.
  EXPECT_EQ(result["graph"].dump(), R"({"i-1":["subnet-1","sg-1"],"subnet-1":["vpc-1"]})");
  const auto order = result["sorted_order"].get<std::vector<std::string>>();
  // Four ids are ordered, those that appear in the graph as a source or a target; subnet-2
  // resolves no edge and is left out.
  ASSERT_EQ(order.size(), 4u);
  auto at = [&](const std::string& id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
  EXPECT_LT(at("i-1"), at("subnet-1"));
  EXPECT_LT(at("subnet-1"), at("vpc-1"));
  EXPECT_LT(at("i-1"), at("sg-1"));
  // total_resources counts the graph's two keys, and total_dependencies counts its three edges.
  EXPECT_EQ(result["statistics"].dump(), R"({"total_resources":2,"total_dependencies":3,"max_depth":1})");
}

TEST(DependencyAnalyzer, EmptyList) {
  EXPECT_EQ(
      DependencyAnalyzer().analyze(Json::array()).dump(),
      R"({"graph":{},"sorted_order":[],"statistics":{"total_resources":0,"total_dependencies":0,"max_depth":0}})");
}

}  // namespace
}  // namespace orvane::codify
