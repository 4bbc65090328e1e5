#include "scanners/aws_scanner.h"

#include <iostream>

#include "aws/client.h"
#include "aws/ec2.h"
#include "aws/s3.h"
#include "core/error.h"

namespace orvane::scanners {
namespace {

Json optional_text(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// S3 sends "2024-03-01T09:15:00.000Z"; records carry the UTC offset form without fractions.
Json bucket_date(const std::string& sent) {
  if (sent.size() < 19) return sent.empty() ? Json(nullptr) : Json(sent);
  return sent.substr(0, 19) + "+00:00";
}

// Some error answers carry a whole HTML page; the warning stays on one line.
std::string one_line(const std::string& message) {
  std::string out;
  for (const char c : message) {
    const bool space = c == '\n' || c == '\r' || c == '\t' || c == ' ';
    if (space) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

AWSScanner::AWSScanner(const Json& config, std::ostream* warnings)
    : region_("us-east-1"), warnings_(warnings ? warnings : &std::cout) {
  if (config.is_object()) {
    if (config.contains("region") && config["region"].is_string())
      region_ = config["region"].get<std::string>();
    aws::ClientConfig client;
    client.region = region_;
    if (config.contains("profile") && config["profile"].is_string())
      client.profile = config["profile"].get<std::string>();
    if (config.contains("tag_filters") && config["tag_filters"].is_object()) {
      for (const auto& [key, value] : config["tag_filters"].items())
        tag_filters_.emplace_back(key, value.is_string() ? value.get<std::string>() : value.dump());
    }
    session_ = aws::make_session(client);
  } else {
    session_ = aws::make_session(aws::ClientConfig{.region = region_});
  }
}

AWSScanner::~AWSScanner() = default;

std::string AWSScanner::_get_tag_value(const std::vector<aws::Tag>& tags, const std::string& key) {
  for (const auto& tag : tags) {
    if (tag.key == key) return tag.value;
  }
  return {};
}

bool AWSScanner::keep(const std::vector<aws::Tag>& tags) const {
  for (const auto& [key, value] : tag_filters_) {
    const auto found = aws::find_tag(tags, key);
    if (!found || *found != value) return false;
  }
  return true;
}

std::vector<Json> AWSScanner::scan(const std::vector<std::string>& resource_types) {
  const std::vector<std::string> all{"ec2", "vpc", "s3", "rds", "iam"};
  const auto& names = resource_types.empty() ? all : resource_types;
  std::vector<Json> records;
  for (const auto& name : names) {
    std::vector<Json> (AWSScanner::*reader)() = nullptr;
    if (name == "ec2") reader = &AWSScanner::_scan_ec2;
    if (name == "vpc") reader = &AWSScanner::_scan_vpc;
    if (name == "s3") reader = &AWSScanner::_scan_s3;
    if (name == "rds") reader = &AWSScanner::_scan_rds;
    if (name == "iam") reader = &AWSScanner::_scan_iam;
    if (reader == nullptr) continue;
    try {
      auto group = (this->*reader)();
      for (auto& record : group) records.push_back(std::move(record));
    } catch (const ServiceError& e) {
      *warnings_ << "⚠️ Error scanning " << name << ": " << one_line(e.what()) << "\n" << std::flush;
    }
  }
  return records;
}

std::vector<Json> AWSScanner::_scan_ec2() {
  aws::Ec2Client ec2(session_);
  std::vector<Json> records;
  for (const auto& reservation : ec2.describe_instances().items) {
    for (const auto& instance : reservation.instances) {
      if (!keep(instance.tags)) continue;
      Json groups = Json::array();
      for (const auto& group : instance.security_groups) groups.push_back(group.group_id);
      records.push_back({{"id", instance.instance_id},
                         {"type", "aws_instance"},
                         {"name", _get_tag_value(instance.tags, "Name")},
                         {"attributes",
                          {{"instance_type", instance.instance_type},
                           {"subnet_id", optional_text(instance.subnet_id)},
                           {"vpc_id", optional_text(instance.vpc_id)},
                           {"security_groups", groups},
                           {"state", instance.state}}}});
    }
  }
  return records;
}

std::vector<Json> AWSScanner::_scan_vpc() {
  aws::Ec2Client ec2(session_);
  std::vector<Json> records;
  // DescribeVpcs does not carry the DNS attributes, so they stay null as the record allows.
  for (const auto& vpc : ec2.describe_vpcs().items) {
    if (!keep(vpc.tags)) continue;
    records.push_back({{"id", vpc.vpc_id},
                       {"type", "aws_vpc"},
                       {"name", _get_tag_value(vpc.tags, "Name")},
                       {"attributes",
                        {{"cidr_block", vpc.cidr_block},
                         {"enable_dns_support", nullptr},
                         {"enable_dns_hostnames", nullptr}}}});
  }
  for (const auto& subnet : ec2.describe_subnets().items) {
    if (!keep(subnet.tags)) continue;
    records.push_back({{"id", subnet.subnet_id},
                       {"type", "aws_subnet"},
                       {"name", _get_tag_value(subnet.tags, "Name")},
                       {"attributes",
                        {{"vpc_id", subnet.vpc_id},
                         {"cidr_block", subnet.cidr_block},
                         {"availability_zone", subnet.availability_zone}}}});
  }
  return records;
}

std::vector<Json> AWSScanner::_scan_s3() {
  aws::S3Client s3(session_);
  std::vector<Json> records;
  if (!tag_filters_.empty()) return records;  // ListBuckets carries no tags to match
  for (const auto& bucket : s3.list_buckets()) {
    records.push_back({{"id", bucket.name},
                       {"type", "aws_s3_bucket"},
                       {"name", bucket.name},
                       {"attributes", {{"creation_date", bucket_date(bucket.creation_date)}}}});
  }
  return records;
}

std::vector<Json> AWSScanner::_scan_rds() { return {}; }
std::vector<Json> AWSScanner::_scan_iam() { return {}; }

}  // namespace orvane::scanners
