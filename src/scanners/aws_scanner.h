#pragma once
/// Reads the resources of one AWS account and region into resource records.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/json.h"

namespace orvane::aws {
class Session;
struct Tag;
}  // namespace orvane::aws

namespace orvane::scanners {

/// Scanner of EC2 instances, VPCs with their subnets and security groups, S3 buckets, RDS
/// database instances and IAM users. Each record is {id, type, name, attributes, properties},
/// type named after the Terraform resource type; `properties` holds what the account says beyond
/// the attributes (bucket region, encryption, versioning, public access, tags, ...). Every
/// listing is read to its last page.
class AWSScanner {
 public:
  /// Reads `region` (default "us-east-1"), `profile` (optional: credentials of that profile
  /// instead of the default chain) and `tag_filters` (optional map: only records whose tags carry
  /// every key with that value are kept) from
  /// `config`. Warnings about failed groups go to `warnings`. Nothing is called on AWS yet.
  explicit AWSScanner(const Json& config = Json::object(), std::ostream* warnings = nullptr);
  ~AWSScanner();

  /// Records of the groups named (out of "ec2", "vpc", "s3", "rds", "iam", "cloudtrail" and the
  /// catalogue's further groups such as "kms"; all of them when empty), in the order of the names;
  /// unknown names are skipped. Each group also holds the catalogue's types of that group. A group
  /// whose own AWS call answers with a service error is dropped with the line "⚠️ Error scanning
  /// {group}: {e}"; a failing catalogue type alone is left out with "⚠️ Error scanning {type}:
  /// {e}". Throttling and server errors that outlived the client's retries, and any other
  /// failure (no credentials, network), throw.
  std::vector<Json> scan(const std::vector<std::string>& resource_types = {});

  /// Called by scan() as it goes: before each group with the group's name and the number of
  /// groups done, and once at the end with "" and done == total.
  using GroupProgress = std::function<void(const std::string& group, std::size_t done, std::size_t total)>;
  void set_progress(GroupProgress progress) { progress_ = std::move(progress); }
  /// Takes each warning line (without its line feed) instead of the `warnings` stream, for
  /// callers that must print it around a live progress line.
  using WarningPrinter = std::function<void(const std::string& line)>;
  void set_warning_printer(WarningPrinter printer) { warning_printer_ = std::move(printer); }

  std::vector<Json> _scan_ec2();
  std::vector<Json> _scan_vpc();
  std::vector<Json> _scan_s3();
  std::vector<Json> _scan_rds();
  std::vector<Json> _scan_iam();
  std::vector<Json> _scan_cloudtrail();
  /// Value of the first tag called `key` ("" when it has none), or "" when no tag matches.
  static std::string _get_tag_value(const std::vector<aws::Tag>& tags, const std::string& key);

  const std::string& region() const { return region_; }

 private:
  bool keep(const std::vector<aws::Tag>& tags) const;
  /// Prints "⚠️ Error scanning {what}: {e}" (a group or a catalogue type).
  void warn(const std::string& what, const std::exception& error);
  /// The session of `region`, made once per region (buckets live in regions of their own).
  std::shared_ptr<aws::Session> session_for(const std::string& region);

  std::string region_;
  std::vector<std::pair<std::string, std::string>> tag_filters_;
  std::string profile_;
  std::shared_ptr<aws::Session> session_;
  std::map<std::string, std::shared_ptr<aws::Session>> regional_;
  std::ostream* warnings_;
  GroupProgress progress_;
  WarningPrinter warning_printer_;
};

}  // namespace orvane::scanners
