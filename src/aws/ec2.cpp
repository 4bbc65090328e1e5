/*
 * Reads EC2 Query API XML answers into typed structs. Each describe_* method builds its parameters
 * with describe_params, sends one call through the QueryClient and walks the answer's item lists
 * with the read_* helpers. The describe_all_* methods hand a single-page method to all_pages,
 * which repeats it with the returned nextToken until that is empty and collects every item in
 * answer order. Tags, security groups and permission rules go through shared helpers, so every
 * resource type parses those nested sets the same way.
 */
#include "aws/ec2.h"

namespace orvane::aws {

namespace {

// Each item under tagSet becomes one Tag in document order; duplicate keys are kept, and find_tag
// then returns the first.
std::vector<Tag> read_tags(pugi::xml_node node) {
  std::vector<Tag> tags;
  for (pugi::xml_node item : xml::list(node, "tagSet", "item")) {
    tags.push_back({xml::text(item, "key"), xml::text(item, "value")});
  }
  return tags;
}

std::vector<GroupIdentifier> read_groups(pugi::xml_node node) {
  std::vector<GroupIdentifier> groups;
  for (pugi::xml_node item : xml::list(node, "groupSet", "item")) {
    groups.push_back({xml::text(item, "groupId"), xml::text(item, "groupName")});
  }
  return groups;
}

// Required identifiers use text, while network, key, profile and launch fields use optional_text;
// the profile ARN comes from the nested iamInstanceProfile element and the state from
// instanceState's name.
Instance read_instance(pugi::xml_node n) {
  Instance i;
  i.instance_id = xml::text(n, "instanceId");
  i.instance_type = xml::text(n, "instanceType");
  i.image_id = xml::text(n, "imageId");
  i.state = xml::text(xml::child(n, "instanceState"), "name");
  i.subnet_id = xml::optional_text(n, "subnetId");
  i.vpc_id = xml::optional_text(n, "vpcId");
  i.private_ip_address = xml::optional_text(n, "privateIpAddress");
  i.public_ip_address = xml::optional_text(n, "ipAddress");
  i.key_name = xml::optional_text(n, "keyName");
  i.iam_instance_profile_arn = xml::optional_text(xml::child(n, "iamInstanceProfile"), "arn");
  i.launch_time = xml::optional_text(n, "launchTime");
  i.security_groups = read_groups(n);
  i.tags = read_tags(n);
  // An empty element means "none" for the optional identifiers.
  for (auto* field : {&i.subnet_id, &i.vpc_id}) {
    if (*field && (*field)->empty()) field->reset();
  }
  return i;
}

// `name` selects ingress ("ipPermissions") or egress ("ipPermissionsEgress") rules. The group and
// prefix list loops push id and description together, so each pair of vectors stays the same
// length and index i of one belongs to index i of the other.
std::vector<IpPermission> read_permissions(pugi::xml_node node, const char* name) {
  std::vector<IpPermission> out;
  for (pugi::xml_node item : xml::list(node, name, "item")) {
    IpPermission p;
    p.ip_protocol = xml::text(item, "ipProtocol");
    p.from_port = xml::optional_integer(item, "fromPort");
    p.to_port = xml::optional_integer(item, "toPort");
    for (pugi::xml_node r : xml::list(item, "ipRanges", "item")) {
      p.ip_ranges.push_back({xml::text(r, "cidrIp"), xml::text(r, "description")});
    }
    for (pugi::xml_node r : xml::list(item, "ipv6Ranges", "item")) {
      p.ipv6_ranges.push_back({xml::text(r, "cidrIpv6"), xml::text(r, "description")});
    }
    for (pugi::xml_node g : xml::list(item, "groups", "item")) {
      p.source_group_ids.push_back(xml::text(g, "groupId"));
      p.source_group_descriptions.push_back(xml::text(g, "description"));
    }
    for (pugi::xml_node g : xml::list(item, "prefixListIds", "item")) {
      p.prefix_list_ids.push_back(xml::text(g, "prefixListId"));
      p.prefix_list_descriptions.push_back(xml::text(g, "description"));
    }
    out.push_back(std::move(p));
  }
  return out;
}

// Ids are listed under `id_name` (e.g. "InstanceId"), then the filters; MaxResults and NextToken
// are sent only when set, so default options ask for the first page at the service's own page
// size.
QueryParams describe_params(const DescribeOptions& options, const std::string& id_name) {
  QueryParams params;
  add_ec2_list(params, id_name, options.ids);
  add_filters(params, options.filters);
  if (options.max_results) params.emplace_back("MaxResults", std::to_string(*options.max_results));
  if (!options.next_token.empty()) params.emplace_back("NextToken", options.next_token);
  return params;
}

// Calls `describe` at least once, starting from whatever next_token the caller put in options,
// then feeds each page's token back in while ids, filters and max_results stay the same; an empty
// token ends the loop.
template <class T, class Describe>
std::vector<T> all_pages(DescribeOptions options, Describe describe) {
  std::vector<T> all;
  do {
    auto page = describe(options);
    for (auto& item : page.items) all.push_back(std::move(item));
    options.next_token = page.next_token;
  } while (!options.next_token.empty());
  return all;
}

}  // namespace

// Linear scan; a present tag with an empty value still yields an engaged optional holding "".
std::optional<std::string> find_tag(const std::vector<Tag>& tags, const std::string& key) {
  for (const Tag& tag : tags) {
    if (tag.key == key) return tag.value;
  }
  return std::nullopt;
}

Ec2Client::Ec2Client(std::shared_ptr<Session> session) : client_(std::move(session), services::ec2(), true) {}

// Instances are nested under their reservation, so each reservationSet item carries its own
// instancesSet list.
Page<Reservation> Ec2Client::describe_instances(const DescribeOptions& options) {
  XmlResult r = client_.call("DescribeInstances", describe_params(options, "InstanceId"));
  Page<Reservation> page;
  for (pugi::xml_node item : xml::list(r.node, "reservationSet", "item")) {
    Reservation reservation{xml::text(item, "reservationId"), xml::text(item, "ownerId"), {}};
    for (pugi::xml_node i : xml::list(item, "instancesSet", "item"))
      reservation.instances.push_back(read_instance(i));
    page.items.push_back(std::move(reservation));
  }
  page.next_token = xml::text(r.node, "nextToken");
  return page;
}

// Flattens the reservations of all pages into one list, keeping answer order and dropping the
// reservation and owner ids.
std::vector<Instance> Ec2Client::describe_all_instances(DescribeOptions options) {
  std::vector<Instance> out;
  for (Reservation& r : all_pages<Reservation>(
           std::move(options), [this](const DescribeOptions& o) { return describe_instances(o); })) {
    for (Instance& i : r.instances) out.push_back(std::move(i));
  }
  return out;
}

Page<Vpc> Ec2Client::describe_vpcs(const DescribeOptions& options) {
  XmlResult r = client_.call("DescribeVpcs", describe_params(options, "VpcId"));
  Page<Vpc> page;
  for (pugi::xml_node n : xml::list(r.node, "vpcSet", "item")) {
    // The braced initializer follows Vpc's field order, so reordering the struct's string fields
    // would shift these values without a compile error.
    page.items.push_back({xml::text(n, "vpcId"), xml::text(n, "cidrBlock"), xml::text(n, "state"),
                          xml::boolean(n, "isDefault"), xml::text(n, "ownerId"),
                          xml::text(n, "instanceTenancy"), xml::text(n, "dhcpOptionsId"), read_tags(n)});
  }
  page.next_token = xml::text(r.node, "nextToken");
  return page;
}

std::vector<Vpc> Ec2Client::describe_all_vpcs(DescribeOptions options) {
  return all_pages<Vpc>(std::move(options), [this](const DescribeOptions& o) { return describe_vpcs(o); });
}

bool Ec2Client::describe_vpc_attribute(const std::string& vpc_id, VpcAttribute attribute) {
  // Any attribute other than enable_dns_support asks for enableDnsHostnames.
  std::string name =
      attribute == VpcAttribute::enable_dns_support ? "enableDnsSupport" : "enableDnsHostnames";
  XmlResult r = client_.call("DescribeVpcAttribute", {{"Attribute", name}, {"VpcId", vpc_id}});
  // The answer holds an element named after the attribute with a value child, e.g.
  // enableDnsSupport/value, which becomes the result.
  return xml::boolean(xml::child(r.node, name), "value");
}

Page<Subnet> Ec2Client::describe_subnets(const DescribeOptions& options) {
  XmlResult r = client_.call("DescribeSubnets", describe_params(options, "SubnetId"));
  Page<Subnet> page;
  for (pugi::xml_node n : xml::list(r.node, "subnetSet", "item")) {
    page.items.push_back({xml::text(n, "subnetId"), xml::text(n, "vpcId"), xml::text(n, "cidrBlock"),
                          xml::text(n, "availabilityZone"), xml::text(n, "state"),
                          xml::boolean(n, "mapPublicIpOnLaunch"), xml::boolean(n, "defaultForAz"),
                          xml::optional_integer(n, "availableIpAddressCount"), read_tags(n)});
  }
  page.next_token = xml::text(r.node, "nextToken");
  return page;
}

std::vector<Subnet> Ec2Client::describe_all_subnets(DescribeOptions options) {
  return all_pages<Subnet>(std::move(options),
                           [this](const DescribeOptions& o) { return describe_subnets(o); });
}

Page<SecurityGroup> Ec2Client::describe_security_groups(const DescribeOptions& options) {
  XmlResult r = client_.call("DescribeSecurityGroups", describe_params(options, "GroupId"));
  Page<SecurityGroup> page;
  // Security groups are listed under securityGroupInfo rather than a *Set element; the initializer
  // follows SecurityGroup's field order, with ingress rules before egress.
  for (pugi::xml_node n : xml::list(r.node, "securityGroupInfo", "item")) {
    page.items.push_back({xml::text(n, "groupId"), xml::text(n, "groupName"),
                          xml::text(n, "groupDescription"), xml::text(n, "vpcId"), xml::text(n, "ownerId"),
                          read_permissions(n, "ipPermissions"), read_permissions(n, "ipPermissionsEgress"),
                          read_tags(n)});
  }
  page.next_token = xml::text(r.node, "nextToken");
  return page;
}

std::vector<SecurityGroup> Ec2Client::describe_all_security_groups(DescribeOptions options) {
  return all_pages<SecurityGroup>(std::move(options),
                                  [this](const DescribeOptions& o) { return describe_security_groups(o); });
}

std::vector<Region> Ec2Client::describe_regions(bool all_regions) {
  QueryParams params;
  // AllRegions is sent only when requested; regions come from this single call, with no paging.
  if (all_regions) params.emplace_back("AllRegions", "true");
  XmlResult r = client_.call("DescribeRegions", params);
  std::vector<Region> regions;
  for (pugi::xml_node n : xml::list(r.node, "regionInfo", "item")) {
    regions.push_back(
        {xml::text(n, "regionName"), xml::text(n, "regionEndpoint"), xml::text(n, "optInStatus")});
  }
  return regions;
}

}  // namespace orvane::aws
