/*
 * Implements AWSScanner. The constructor reads region, profile and tag filters from the config and
 * opens a session; scan() walks the requested group names, runs the group's own reader, then lets
 * the catalogue scanner add that group's types to the same list. Every reader drops items through
 * keep(), which requires each configured tag filter to match. Bucket calls go through session_for,
 * which caches one extra session per region. Warnings go to a printer callback when one is set,
 * else to the stream.
 */
#include "scanners/aws_scanner.h"

#include <algorithm>
#include <iostream>

#include "aws/client.h"
#include "aws/ec2.h"
#include "aws/retry.h"
#include "aws/s3.h"
#include "core/error.h"
#include "scanners/account_posture.h"
#include "scanners/aws_resource_facts.h"
#include "scanners/catalogue_scanner.h"

namespace orvane::scanners {
namespace {

// Absent optional text becomes null.
Json optional_text(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// S3 sends "2024-03-01T09:15:00.000Z"; records carry the UTC offset form without fractions.
Json bucket_date(const std::string& sent) {
  // Text shorter than 19 characters (date and time to the second) is kept as sent, and empty text
  // becomes null; longer text keeps its first 19 characters and gains "+00:00", dropping fractions
  // and the Z.
  if (sent.size() < 19) return sent.empty() ? Json(nullptr) : Json(sent);
  return sent.substr(0, 19) + "+00:00";
}

// Some error answers carry a whole HTML page; the warning stays on one line.
std::string one_line(const std::string& message) {
  // Each run of spaces, tabs and line breaks becomes one space, a leading run vanishes and a
  // trailing one is trimmed: "\n<p>a\n\n b</p>\n" gives "<p>a b</p>".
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

// region_ is set before the session is made so the session follows the configured region; a config
// that is not an object gives the default region, no profile and no filters.
AWSScanner::AWSScanner(const Json& config, std::ostream* warnings)
    : region_("us-east-1"), warnings_(warnings ? warnings : &std::cout) {
  if (config.is_object()) {
    if (config.contains("region") && config["region"].is_string())
      region_ = config["region"].get<std::string>();
    aws::ClientConfig client;
    client.region = region_;
    if (config.contains("profile") && config["profile"].is_string())
      client.profile = profile_ = config["profile"].get<std::string>();
    if (config.contains("tag_filters") && config["tag_filters"].is_object()) {
      // A filter value that is not a string is compared as its JSON text, so 5 only matches a tag
      // value "5" and true only "true".
      for (const auto& [key, value] : config["tag_filters"].items())
        tag_filters_.emplace_back(key, value.is_string() ? value.get<std::string>() : value.dump());
    }
    session_ = aws::make_session(client);
  } else {
    session_ = aws::make_session(aws::ClientConfig{.region = region_});
  }
}

AWSScanner::~AWSScanner() = default;

std::shared_ptr<aws::Session> AWSScanner::session_for(const std::string& region) {
  // The scanner's own region, or no region, reuses the main session; any other region's session is
  // made on first use and kept in regional_ for later buckets of that region.
  if (region.empty() || region == region_) return session_;
  auto& session = regional_[region];
  if (!session) session = aws::make_session({.region = region, .profile = profile_});
  return session;
}

std::string AWSScanner::_get_tag_value(const std::vector<aws::Tag>& tags, const std::string& key) {
  for (const auto& tag : tags) {
    if (tag.key == key) return tag.value;
  }
  return {};
}

// Every filter must match exactly: a missing tag or one with another value drops the resource, and
// with no filters everything is kept.
bool AWSScanner::keep(const std::vector<aws::Tag>& tags) const {
  for (const auto& [key, value] : tag_filters_) {
    const auto found = aws::find_tag(tags, key);
    if (!found || *found != value) return false;
  }
  return true;
}

// A set printer takes the line without its line feed; otherwise the line goes to the stream and is
// flushed at once.
void AWSScanner::warn(const std::string& what, const std::exception& error) {
  const std::string line = "⚠️ Error scanning " + what + ": " + one_line(error.what());
  if (warning_printer_) {
    warning_printer_(line);
  } else {
    *warnings_ << line << "\n" << std::flush;
  }
}

std::vector<Json> AWSScanner::scan(const std::vector<std::string>& resource_types) {
  // With no names given, the fixed groups run first, followed by the catalogue's groups.
  std::vector<std::string> all{"ec2", "vpc", "s3", "rds", "iam", "cloudtrail"};
  for (const auto& group : catalogue_groups()) all.push_back(group);
  const auto& names = resource_types.empty() ? all : resource_types;
  std::vector<Json> records;
  std::size_t done = 0;
  for (const auto& name : names) {
    // Progress is reported before each name, unknown names included, so `done` counts names
    // started rather than groups scanned.
    if (progress_) progress_(name, done++, names.size());
    std::vector<Json> (AWSScanner::*reader)() = nullptr;
    if (name == "ec2") reader = &AWSScanner::_scan_ec2;
    if (name == "vpc") reader = &AWSScanner::_scan_vpc;
    if (name == "s3") reader = &AWSScanner::_scan_s3;
    if (name == "rds") reader = &AWSScanner::_scan_rds;
    if (name == "iam") reader = &AWSScanner::_scan_iam;
    if (name == "cloudtrail") reader = &AWSScanner::_scan_cloudtrail;
    // A name without its own reader is still scanned when the catalogue lists it as a group; names
    // in neither list are skipped without a warning.
    const auto groups = catalogue_groups();
    const bool catalogued = std::find(groups.begin(), groups.end(), name) != groups.end();
    if (reader == nullptr && !catalogued) continue;
    std::vector<Json> group;
    try {
      // A catalogue-only group starts empty and gets all its records from the catalogue below.
      if (reader != nullptr) group = (this->*reader)();
    } catch (const ServiceError& e) {
      // Throttling and server errors that outlived their retries say nothing about the account:
      // dropping the group would report it as empty.
      if (aws::is_retryable(e)) throw;
      // A non-retryable service error from the group's own reader drops the whole group, its
      // catalogue types included, after one warning.
      warn(name, e);
      continue;
    }
    // The catalogue's types of this group; one failing type is left out with its own warning.
    scan_catalogue_group(
        name, session_, [this](const auto& tags) { return keep(tags); },
        [this](const std::string& type, const std::exception& e) { warn(type, e); }, group);
    // `group` now holds the reader's records and the catalogue types' records, which could use the
    // reader's records as parents.
    for (auto& record : group) records.push_back(std::move(record));
  }
  if (progress_) progress_("", names.size(), names.size());
  return records;
}

std::vector<Json> AWSScanner::_scan_ec2() {
  aws::Ec2Client ec2(session_);
  std::vector<Json> records;
  // Instances whose tags fail the filter are dropped before their record is built; an empty image
  // id becomes null.
  for (const auto& instance : ec2.describe_all_instances()) {
    if (!keep(instance.tags)) continue;
    Json groups = Json::array();
    for (const auto& group : instance.security_groups) groups.push_back(group.group_id);
    Json tags = Json::object();
    for (const auto& tag : instance.tags) tags[tag.key] = tag.value;
    records.push_back({{"id", instance.instance_id},
                       {"type", "aws_instance"},
                       {"name", _get_tag_value(instance.tags, "Name")},
                       {"attributes",
                        {{"instance_type", instance.instance_type},
                         {"subnet_id", optional_text(instance.subnet_id)},
                         {"vpc_id", optional_text(instance.vpc_id)},
                         {"security_groups", groups},
                         {"state", instance.state},
                         {"ami_id", instance.image_id.empty() ? Json(nullptr) : Json(instance.image_id)},
                         {"public_ip", optional_text(instance.public_ip_address)}}},
                       {"properties",
                        {{"private_ip", optional_text(instance.private_ip_address)},
                         {"key_name", optional_text(instance.key_name)},
                         {"iam_instance_profile_arn", optional_text(instance.iam_instance_profile_arn)},
                         {"tags", std::move(tags)}}}});
  }
  return records;
}

std::vector<Json> AWSScanner::_scan_vpc() {
  aws::Ec2Client ec2(session_);
  std::vector<Json> records;
  for (const auto& vpc : ec2.describe_all_vpcs()) {
    if (!keep(vpc.tags)) continue;
    // The VPC description does not carry the DNS settings; DescribeVpcAttribute does.
    const bool dns_support = ec2.describe_vpc_attribute(vpc.vpc_id, aws::VpcAttribute::enable_dns_support);
    const bool dns_hostnames =
        ec2.describe_vpc_attribute(vpc.vpc_id, aws::VpcAttribute::enable_dns_hostnames);
    Json tags = Json::object();
    for (const auto& tag : vpc.tags) tags[tag.key] = tag.value;
    records.push_back({{"id", vpc.vpc_id},
                       {"type", "aws_vpc"},
                       {"name", _get_tag_value(vpc.tags, "Name")},
                       {"attributes",
                        {{"cidr_block", vpc.cidr_block},
                         {"enable_dns_support", dns_support},
                         {"enable_dns_hostnames", dns_hostnames}}},
                       {"properties",
                        {{"is_default", vpc.is_default},
                         {"instance_tenancy", vpc.instance_tenancy},
                         {"tags", std::move(tags)}}}});
  }
  // Subnets follow all VPCs and security groups follow subnets, each judged by its own tags, not
  // by its VPC's.
  for (const auto& subnet : ec2.describe_all_subnets()) {
    if (!keep(subnet.tags)) continue;
    Json tags = Json::object();
    for (const auto& tag : subnet.tags) tags[tag.key] = tag.value;
    records.push_back(
        {{"id", subnet.subnet_id},
         {"type", "aws_subnet"},
         {"name", _get_tag_value(subnet.tags, "Name")},
         {"attributes",
          {{"vpc_id", subnet.vpc_id},
           {"cidr_block", subnet.cidr_block},
           {"availability_zone", subnet.availability_zone},
           {"map_public_ip_on_launch", subnet.map_public_ip_on_launch}}},
         {"properties", {{"default_for_az", subnet.default_for_az}, {"tags", std::move(tags)}}}});
  }
  for (auto& group : scan_security_groups(session_, [this](const auto& tags) { return keep(tags); }))
    records.push_back(std::move(group));
  return records;
}

std::vector<Json> AWSScanner::_scan_s3() {
  aws::S3Client s3(session_);
  std::vector<Json> records;
  for (const auto& bucket : s3.list_buckets()) {
    // Every other call about a bucket goes to the bucket's own region.
    const std::string region =
        bucket.bucket_region.empty() ? s3.get_bucket_location(bucket.name) : bucket.bucket_region;
    // bucket_properties asks session_for for the bucket's region, so buckets sharing a region
    // share one cached session.
    Json properties =
        bucket_properties(bucket.name, region, [this](const std::string& r) { return session_for(r); });
    // Bucket tags are only known after bucket_properties, so every bucket is fully read before a
    // filter can drop it; without filters the tag check is skipped.
    if (!tag_filters_.empty()) {
      std::vector<aws::Tag> tags;
      for (const auto& [key, value] : properties["tags"].items())
        tags.push_back({key, value.get<std::string>()});
      if (!keep(tags)) continue;
    }
    records.push_back({{"id", bucket.name},
                       {"type", "aws_s3_bucket"},
                       {"name", bucket.name},
                       {"attributes", {{"creation_date", bucket_date(bucket.creation_date)}}},
                       {"properties", std::move(properties)}});
  }
  return records;
}

std::vector<Json> AWSScanner::_scan_rds() {
  return scan_db_instances(session_, [this](const auto& tags) { return keep(tags); });
}

std::vector<Json> AWSScanner::_scan_iam() {
  std::vector<Json> records = scan_iam_users(session_, [this](const auto& tags) { return keep(tags); });
  // The password policy carries no tags, so a tag filter keeps none of it. Customer managed
  // policies, with their documents, come from the catalogue's iam types.
  if (tag_filters_.empty()) records.push_back(scan_password_policy(session_));
  return records;
}

std::vector<Json> AWSScanner::_scan_cloudtrail() {
  // Trails are not judged by tags, so any tag filter yields no trail records.
  return tag_filters_.empty() ? scan_cloudtrail_trails(session_) : std::vector<Json>{};
}

}  // namespace orvane::scanners
