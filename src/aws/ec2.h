#pragma once
/// Amazon EC2: instances, VPCs, subnets, security groups, regions.
#include <optional>

#include "aws/protocols.h"

namespace orvane::aws {

/// A resource tag.
struct Tag {
  std::string key;
  std::string value;
};

/// Value of the first tag called `key`, or nullopt.
std::optional<std::string> find_tag(const std::vector<Tag>& tags, const std::string& key);

struct GroupIdentifier {
  std::string group_id;
  std::string group_name;
};

struct Instance {
  std::string instance_id;
  std::string instance_type;
  std::string image_id;
  std::string state;  ///< State.Name: pending, running, stopped, terminated, ...
  std::optional<std::string> subnet_id;
  std::optional<std::string> vpc_id;
  std::optional<std::string> private_ip_address;
  std::optional<std::string> public_ip_address;
  std::optional<std::string> key_name;
  std::optional<std::string> iam_instance_profile_arn;
  std::optional<std::string> launch_time;  ///< ISO 8601 as AWS sent it
  std::vector<GroupIdentifier> security_groups;
  std::vector<Tag> tags;
};

struct Reservation {
  std::string reservation_id;
  std::string owner_id;
  std::vector<Instance> instances;
};

/// Selection common to the Describe* calls; empty fields select everything.
struct DescribeOptions {
  std::vector<std::string> ids{};
  std::vector<Filter> filters{};
  std::optional<int> max_results{};
  std::string next_token{};
};

template <class T>
struct Page {
  std::vector<T> items;
  std::string next_token;  ///< empty on the last page
};

struct Vpc {
  std::string vpc_id;
  std::string cidr_block;
  std::string state;
  bool is_default = false;
  std::string owner_id;
  std::string instance_tenancy;
  std::string dhcp_options_id;
  std::vector<Tag> tags;
};

struct Subnet {
  std::string subnet_id;
  std::string vpc_id;
  std::string cidr_block;
  std::string availability_zone;
  std::string state;
  bool map_public_ip_on_launch = false;
  bool default_for_az = false;
  std::optional<long long> available_ip_address_count;
  std::vector<Tag> tags;
};

struct IpRange {
  std::string cidr;
  std::string description;
};

struct IpPermission {
  std::string ip_protocol;  ///< "tcp", "udp", "icmp", "-1" for all
  std::optional<long long> from_port;
  std::optional<long long> to_port;
  std::vector<IpRange> ip_ranges;
  std::vector<IpRange> ipv6_ranges;
  std::vector<std::string> source_group_ids;           ///< UserIdGroupPairs' group ids
  std::vector<std::string> source_group_descriptions;  ///< one per source group, "" for none
  std::vector<std::string> prefix_list_ids;
  std::vector<std::string> prefix_list_descriptions;  ///< one per prefix list, "" for none
};

struct SecurityGroup {
  std::string group_id;
  std::string group_name;
  std::string description;
  std::string vpc_id;
  std::string owner_id;
  std::vector<IpPermission> ip_permissions;
  std::vector<IpPermission> ip_permissions_egress;
  std::vector<Tag> tags;
};

struct Region {
  std::string region_name;
  std::string endpoint;
  std::string opt_in_status;
};

/// The VPC attributes DescribeVpcAttribute reads.
enum class VpcAttribute { enable_dns_support, enable_dns_hostnames };

class Ec2Client {
 public:
  explicit Ec2Client(std::shared_ptr<Session> session);

  /// One page of DescribeInstances.
  Page<Reservation> describe_instances(const DescribeOptions& options = {});
  /// Every instance of every page, in answer order.
  std::vector<Instance> describe_all_instances(DescribeOptions options = {});
  /// One page of DescribeVpcs.
  Page<Vpc> describe_vpcs(const DescribeOptions& options = {});
  std::vector<Vpc> describe_all_vpcs(DescribeOptions options = {});
  /// DescribeVpcAttribute for one boolean attribute.
  bool describe_vpc_attribute(const std::string& vpc_id, VpcAttribute attribute);
  Page<Subnet> describe_subnets(const DescribeOptions& options = {});
  std::vector<Subnet> describe_all_subnets(DescribeOptions options = {});
  Page<SecurityGroup> describe_security_groups(const DescribeOptions& options = {});
  std::vector<SecurityGroup> describe_all_security_groups(DescribeOptions options = {});
  /// DescribeRegions (all regions when `all_regions`, else the enabled ones).
  std::vector<Region> describe_regions(bool all_regions = false);

  /// The generic layer, for calls without a typed form.
  QueryClient& raw() { return client_; }

 private:
  QueryClient client_;
};

}  // namespace orvane::aws
