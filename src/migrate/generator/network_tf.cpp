/*
 * Writes the network file: a /16 VPC, an internet gateway, public and private subnets, one NAT
 * gateway with its Elastic IP in the first public subnet, public and private route tables, and the
 * availability zone lookup.
 */
#include "migrate/generator/hcl_parts.h"
#include "migrate/generator/stack_files.h"
#include "terraform/network_blocks.h"

namespace orvane::migrate::stack {

using hcl::q;
using terraform::HclWriter;

std::string vpc_tf() {
  HclWriter w;
  w.open("resource \"aws_vpc\" \"main\"");
  w.attr("cidr_block", q("10.0.0.0/16"));
  w.attr("enable_dns_hostnames", "true");
  w.attr("enable_dns_support", "true");
  terraform::write_tags(w, hcl::environment_tags("vpc"));
  w.close();
  w.blank();
  terraform::write_internet_gateway(w, hcl::name_tags("igw"));
  w.blank();
  terraform::write_subnets(
      w, {"public", "\"10.0.${count.index + 1}.0/24\"", true, hcl::name_tags("public-${count.index + 1}")});
  w.blank();
  terraform::write_subnets(w, {"private", "\"10.0.${count.index + 10}.0/24\"", false,
                               hcl::name_tags("private-${count.index + 1}")});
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
  // Nothing in the NAT gateway refers to the internet gateway, so the dependency must be stated
  // for Terraform to create the internet gateway first.
  w.attr("depends_on", "[aws_internet_gateway.main]");
  hcl::name_tag(w, "nat");
  w.close();
  w.blank();
  terraform::write_route_table(w, "public", {"gateway_id", "aws_internet_gateway.main.id"},
                               hcl::name_tags("public"));
  w.blank();
  terraform::write_route_table(w, "private", {"nat_gateway_id", "aws_nat_gateway.main.id"},
                               hcl::name_tags("private"));
  w.blank();
  terraform::write_availability_zones(w);
  return w.str();
}

}  // namespace orvane::migrate::stack
