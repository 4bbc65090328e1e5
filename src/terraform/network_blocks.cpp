/*
 * Writes shared VPC blocks through HclWriter, and each function opens and closes its own blocks,
 * so calls can follow one another at the top level with blank() between them. The blocks refer to
 * fixed addresses: aws_vpc.main, data.aws_availability_zones.available, and aws_subnet.<kind>,
 * which write_route_table expects write_subnets to have created with the same kind.
 */
#include "terraform/network_blocks.h"

namespace orvane::terraform {

// A non-empty expression takes precedence and the entries are ignored; with neither an expression
// nor entries, an empty tags map is written.
void write_tags(HclWriter& w, const Tags& tags) {
  if (!tags.expression.empty()) {
    w.attr("tags", tags.expression);
    return;
  }
  w.open_attr("tags", "{");
  // Entry keys are written exactly as given, so a key that needs quotes must already be quoted.
  for (const auto& [key, value] : tags.entries) w.attr(key, value);
  w.close();
}

void write_subnets(HclWriter& w, const SubnetTier& tier) {
  w.open("resource \"aws_subnet\" " + string_literal(tier.kind));
  w.attr("count", "2");
  w.attr("vpc_id", "aws_vpc.main.id");
  w.attr("cidr_block", tier.cidr);
  // count.index values 0 and 1 pick the first two zone names, so the region needs at least two
  // available zones.
  w.attr("availability_zone", "data.aws_availability_zones.available.names[count.index]");
  if (tier.is_public) w.attr("map_public_ip_on_launch", "true");
  write_tags(w, tier.tags);
  w.close();
}

void write_internet_gateway(HclWriter& w, const Tags& tags) {
  w.open("resource \"aws_internet_gateway\" \"main\"");
  w.attr("vpc_id", "aws_vpc.main.id");
  write_tags(w, tags);
  w.close();
}

void write_route_table(HclWriter& w, const std::string& kind,
                       const std::pair<std::string, std::string>& target, const Tags& tags) {
  w.open("resource \"aws_route_table\" " + string_literal(kind));
  w.attr("vpc_id", "aws_vpc.main.id");
  w.open("route");
  w.attr("cidr_block", string_literal("0.0.0.0/0"));
  w.attr(target.first, target.second);
  w.close();
  write_tags(w, tags);
  w.close();
  // The association's count of 2 and its subnet address match the two subnets that write_subnets
  // creates for the same kind.
  w.blank();
  w.open("resource \"aws_route_table_association\" " + string_literal(kind));
  w.attr("count", "2");
  w.attr("subnet_id", "aws_subnet." + kind + "[count.index].id");
  w.attr("route_table_id", "aws_route_table." + kind + ".id");
  w.close();
}

void write_traffic(HclWriter& w, const std::string& direction, std::pair<long long, long long> ports,
                   const std::string& protocol, const std::pair<std::string, std::string>& peer) {
  w.open(direction);
  // Ports are written as bare numbers; for example, {443, 443} gives from_port = 443 and to_port =
  // 443.
  w.attr("from_port", std::to_string(ports.first));
  w.attr("to_port", std::to_string(ports.second));
  w.attr("protocol", string_literal(protocol));
  w.attr(peer.first, peer.second);
  w.close();
}

void write_availability_zones(HclWriter& w) {
  w.open("data \"aws_availability_zones\" \"available\"");
  w.attr("state", string_literal("available"));
  w.close();
}

}  // namespace orvane::terraform
