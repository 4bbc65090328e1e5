// The generic reading the catalogue relies on: AWS XML answers as JSON, paths into them, and
// the id patterns of sub-resources.
#include "scanners/catalogue_scanner.h"

#include <gtest/gtest.h>

#include <set>

#include "scanners/resource_catalogue.h"

namespace orvane::scanners {
namespace {

TEST(CatalogueScanner, XmlAnswersBecomeListsMapsAndTexts) {
  const Json answer = xml_answer_to_json(
      "<DescribeInternetGatewaysResponse xmlns=\"http://ec2.amazonaws.com/doc/2016-11-15/\">"
      "<internetGatewaySet><item><internetGatewayId>igw-1</internetGatewayId>"
      "<attachmentSet><item><vpcId>vpc-1</vpcId></item></attachmentSet>"
      "<tagSet/></item></internetGatewaySet><nextToken>t2</nextToken>"
      "</DescribeInternetGatewaysResponse>");
  ASSERT_TRUE(answer["internetGatewaySet"].is_array());
  EXPECT_EQ(*json_at(answer, "internetGatewaySet.0.attachmentSet.0.vpcId"), "vpc-1");
  EXPECT_EQ(*json_at(answer, "nextToken"), "t2");
  // An empty list reads as empty text; positions past the end and paths through text are absent.
  EXPECT_EQ(*json_at(answer, "internetGatewaySet.0.tagSet"), "");
  EXPECT_EQ(json_at(answer, "internetGatewaySet.1"), nullptr);
  EXPECT_EQ(json_at(answer, "internetGatewaySet.0.tagSet.0"), nullptr);
  EXPECT_EQ(json_at(answer, "internetGatewaySet.x"), nullptr);
}

TEST(CatalogueScanner, PatternsFillAttributesAndJoinLists) {
  const Json attributes = {{"route_table_id", "rtb-1"},
                           {"destination_cidr_block", "0.0.0.0/0"},
                           {"groups", {"devs", "ops"}},
                           {"gone", nullptr}};
  EXPECT_EQ(fill_pattern("{route_table_id}_{destination_cidr_block}", attributes, ""), "rtb-1_0.0.0.0/0");
  EXPECT_EQ(fill_pattern("deploy/{groups}", attributes, ""), "deploy/devs/ops");
  EXPECT_EQ(fill_pattern("{id}:{gone}:{missing}", attributes, "x"), "x::");
}

// Every entry can be scanned and written: a listing or a parent, an id, and references only to
// types that some block writes.
TEST(CatalogueScanner, EveryEntryIsComplete) {
  std::set<std::string> types{"aws_vpc",         "aws_subnet",    "aws_security_group", "aws_instance",
                              "aws_db_instance", "aws_s3_bucket", "aws_iam_user"};
  for (const auto& entry : aws_resource_catalogue()) {
    SCOPED_TRACE(entry.type);
    EXPECT_TRUE(types.insert(entry.type).second) << "listed twice";
    EXPECT_FALSE(entry.id.empty());
    EXPECT_FALSE(entry.items.empty());
    EXPECT_TRUE(!entry.operation.empty() || !entry.parent.empty());
    EXPECT_EQ(find_resource_type(entry.type), &entry);
  }
  for (const auto& entry : aws_resource_catalogue()) {
    if (!entry.parent.empty()) {
      EXPECT_TRUE(types.count(entry.parent)) << entry.type;
    }
    for (const auto& spec : entry.attributes) {
      if (!spec.reference.empty()) {
        EXPECT_TRUE(types.count(spec.reference)) << entry.type << " " << spec.key;
      }
    }
  }
  EXPECT_EQ(find_resource_type("aws_nothing"), nullptr);
}

}  // namespace
}  // namespace orvane::scanners
