#pragma once
/// Amazon RDS database instances (query protocol).
#include <optional>

#include "aws/protocols.h"

namespace orvane::aws {

struct DbInstance {
  std::string db_instance_identifier;
  std::string db_instance_arn;
  std::string db_instance_class;  ///< e.g. "db.t3.micro"
  std::string engine;
  std::string engine_version;
  std::string db_instance_status;  ///< available, creating, deleting, ...
  std::string db_name;
  std::string master_username;
  std::optional<long long> allocated_storage;  ///< GiB
  std::string storage_type;
  bool storage_encrypted = false;
  std::string kms_key_id;
  bool publicly_accessible = false;
  bool multi_az = false;
  std::optional<long long> backup_retention_period;
  bool deletion_protection = false;
  std::string availability_zone;
  std::string db_subnet_group_name;
  std::string vpc_id;  ///< of the subnet group; empty outside a VPC
  std::vector<std::string> vpc_security_group_ids;
  std::string endpoint_address;
  std::optional<long long> endpoint_port;
  std::vector<std::pair<std::string, std::string>> tags;  ///< TagList as key, value
};

struct DbInstancesPage {
  std::vector<DbInstance> items;
  std::string marker;  ///< empty on the last page
};

struct DescribeDbInstancesOptions {
  std::string db_instance_identifier{};
  std::optional<int> max_records{};  ///< 20 to 100
  std::string marker{};
};

class RdsClient {
 public:
  explicit RdsClient(std::shared_ptr<Session> session);
  /// One page of DescribeDBInstances.
  DbInstancesPage describe_db_instances(const DescribeDbInstancesOptions& options = {});
  /// Every instance of every page, following Marker.
  std::vector<DbInstance> describe_all_db_instances(DescribeDbInstancesOptions options = {});
  QueryClient& raw() { return client_; }

 private:
  QueryClient client_;
};

}  // namespace orvane::aws
