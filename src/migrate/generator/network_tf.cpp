#include "migrate/generator/hcl_parts.h"
#include "migrate/generator/stack_files.h"

namespace orvane::migrate::stack {

using hcl::q;
using terraform::HclWriter;

namespace {

void subnets(HclWriter& w, const std::string& kind, int offset, bool is_public) {
  w.open("resource \"aws_subnet\" \"" + kind + "\"");
  w.attr("count", "2");
  w.attr("vpc_id", "aws_vpc.main.id");
  w.attr("cidr_block", "\"10.0.${count.index + " + std::to_string(offset) + "}.0/24\"");
  w.attr("availability_zone", "data.aws_availability_zones.available.names[count.index]");
  if (is_public) w.attr("map_public_ip_on_launch", "true");
  hcl::name_tag(w, kind + "-${count.index + 1}");
  w.close();
}

// A route table sending everything outside the VPC to `target`, and its subnets' associations.
void routes(HclWriter& w, const std::string& kind, const std::string& target_key, const std::string& target) {
  w.blank();
  w.open("resource \"aws_route_table\" \"" + kind + "\"");
  w.attr("vpc_id", "aws_vpc.main.id");
  w.open("route");
  w.attr("cidr_block", q("0.0.0.0/0"));
  w.attr(target_key, target);
  w.close();
  hcl::name_tag(w, kind);
  w.close();
  w.blank();
  w.open("resource \"aws_route_table_association\" \"" + kind + "\"");
  w.attr("count", "2");
  w.attr("subnet_id", "aws_subnet." + kind + "[count.index].id");
  w.attr("route_table_id", "aws_route_table." + kind + ".id");
  w.close();
}

}  // namespace

std::string vpc_tf() {
  HclWriter w;
  w.open("resource \"aws_vpc\" \"main\"");
  w.attr("cidr_block", q("10.0.0.0/16"));
  w.attr("enable_dns_hostnames", "true");
  w.attr("enable_dns_support", "true");
  w.open_attr("tags", "{");
  w.attr("Name", "\"${var.project_name}-vpc\"");
  w.attr("Environment", "var.environment");
  w.close();
  w.close();
  w.blank();
  w.open("resource \"aws_internet_gateway\" \"main\"");
  w.attr("vpc_id", "aws_vpc.main.id");
  hcl::name_tag(w, "igw");
  w.close();
  w.blank();
  subnets(w, "public", 1, true);
  w.blank();
  subnets(w, "private", 10, false);
  // The services run in the private subnets and reach image registries and APIs through NAT.
  w.blank();
  w.open("resource \"aws_eip\" \"nat\"");
  w.attr("domain", q("vpc"));
  hcl::name_tag(w, "nat");
  w.close();
  w.blank();
  w.open("resource \"aws_nat_gateway\" \"main\"");
  w.attr("allocation_id", "aws_eip.nat.id");
  w.attr("subnet_id", "aws_subnet.public[0].id");
  w.attr("depends_on", "[aws_internet_gateway.main]");
  hcl::name_tag(w, "nat");
  w.close();
  routes(w, "public", "gateway_id", "aws_internet_gateway.main.id");
  routes(w, "private", "nat_gateway_id", "aws_nat_gateway.main.id");
  w.blank();
  w.open("data \"aws_availability_zones\" \"available\"");
  w.attr("state", q("available"));
  w.close();
  return w.str();
}

}  // namespace orvane::migrate::stack
