#pragma once
/// The network blocks generated stacks share: subnets spread over two availability zones, the
/// internet gateway, route tables with their subnets' associations, security group traffic and
/// the zones' data source, all in `aws_vpc.main`. Each stack tags and addresses them its own
/// way; those parts come in as HCL.
#include <string>
#include <utility>
#include <vector>

#include "terraform/hcl_writer.h"

namespace orvane::terraform {

/// The tags of one block: `tags = <expression>`, or, without an expression, a map of `entries`.
struct Tags {
  std::string expression;                                    ///< e.g. "local.tags"
  std::vector<std::pair<std::string, std::string>> entries;  ///< key and HCL value
};
void write_tags(HclWriter& w, const Tags& tags);

/// One tier of subnets: one subnet in each of the region's first two availability zones.
struct SubnetTier {
  std::string kind;        ///< the label: "public", "private"
  std::string cidr;        ///< HCL expression of each subnet's range; may use count.index
  bool is_public = false;  ///< instances launched there get public addresses
  Tags tags;
};

/// `resource "aws_subnet" "<kind>"` with `count = 2`.
void write_subnets(HclWriter& w, const SubnetTier& tier);

/// `resource "aws_internet_gateway" "main"`.
void write_internet_gateway(HclWriter& w, const Tags& tags);

/// `resource "aws_route_table" "<kind>"` sending what leaves the VPC to `target` (a key and its
/// value, e.g. `gateway_id` and `aws_internet_gateway.main.id`), then the associations of the
/// tier's two subnets with it.
void write_route_table(HclWriter& w, const std::string& kind,
                       const std::pair<std::string, std::string>& target, const Tags& tags);

/// An `ingress` or `egress` block of a security group: `protocol` ("tcp", "-1" for all) on
/// ports `from_port` to `to_port`, to or from `peer` (`cidr_blocks` or `security_groups` and its
/// value).
void write_traffic(HclWriter& w, const std::string& direction, std::pair<long long, long long> ports,
                   const std::string& protocol, const std::pair<std::string, std::string>& peer);

/// `data "aws_availability_zones" "available"`: the zones the subnets are spread over.
void write_availability_zones(HclWriter& w);

}  // namespace orvane::terraform
