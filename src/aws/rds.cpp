/*
 * Reads RDS DescribeDBInstances answers into DbInstance records through the query-protocol client.
 * describe_db_instances sends one request, turning each set option into a parameter, and maps
 * every DBInstance element with read_instance. describe_all_db_instances repeats that call,
 * feeding each page's Marker back into the options until the service returns none.
 */
#include "aws/rds.h"

namespace orvane::aws {

namespace {

DbInstance read_instance(pugi::xml_node n) {
  DbInstance d;
  d.db_instance_identifier = xml::text(n, "DBInstanceIdentifier");
  d.db_instance_arn = xml::text(n, "DBInstanceArn");
  d.db_instance_class = xml::text(n, "DBInstanceClass");
  d.engine = xml::text(n, "Engine");
  d.engine_version = xml::text(n, "EngineVersion");
  d.db_instance_status = xml::text(n, "DBInstanceStatus");
  d.db_name = xml::text(n, "DBName");
  d.master_username = xml::text(n, "MasterUsername");
  d.allocated_storage = xml::optional_integer(n, "AllocatedStorage");
  d.storage_type = xml::text(n, "StorageType");
  d.storage_encrypted = xml::boolean(n, "StorageEncrypted");
  d.kms_key_id = xml::text(n, "KmsKeyId");
  d.publicly_accessible = xml::boolean(n, "PubliclyAccessible");
  d.multi_az = xml::boolean(n, "MultiAZ");
  d.backup_retention_period = xml::optional_integer(n, "BackupRetentionPeriod");
  d.deletion_protection = xml::boolean(n, "DeletionProtection");
  d.availability_zone = xml::text(n, "AvailabilityZone");
  // Subnet group name and VPC id come from the nested DBSubnetGroup element rather than the
  // instance element itself.
  pugi::xml_node group = xml::child(n, "DBSubnetGroup");
  d.db_subnet_group_name = xml::text(group, "DBSubnetGroupName");
  d.vpc_id = xml::text(group, "VpcId");
  // Only the group id is kept from each VpcSecurityGroupMembership.
  for (pugi::xml_node g : xml::list(n, "VpcSecurityGroups", "VpcSecurityGroupMembership"))
    d.vpc_security_group_ids.push_back(xml::text(g, "VpcSecurityGroupId"));
  pugi::xml_node endpoint = xml::child(n, "Endpoint");
  d.endpoint_address = xml::text(endpoint, "Address");
  d.endpoint_port = xml::optional_integer(endpoint, "Port");
  for (pugi::xml_node t : xml::list(n, "TagList", "Tag"))
    d.tags.emplace_back(xml::text(t, "Key"), xml::text(t, "Value"));
  return d;
}

}  // namespace

RdsClient::RdsClient(std::shared_ptr<Session> session)
    : client_(std::move(session), services::rds(), false) {}

DbInstancesPage RdsClient::describe_db_instances(const DescribeDbInstancesOptions& options) {
  QueryParams params;
  // Options left empty or unset are not sent, so a default options object requests the first page
  // of all instances at the service's default page size.
  if (!options.db_instance_identifier.empty())
    params.emplace_back("DBInstanceIdentifier", options.db_instance_identifier);
  if (options.max_records) params.emplace_back("MaxRecords", std::to_string(*options.max_records));
  if (!options.marker.empty()) params.emplace_back("Marker", options.marker);
  XmlResult r = client_.call("DescribeDBInstances", params);
  DbInstancesPage page;
  for (pugi::xml_node n : xml::list(r.node, "DBInstances", "DBInstance"))
    page.items.push_back(read_instance(n));
  // The Marker is copied as sent; an empty one on the last page is what ends
  // describe_all_db_instances.
  page.marker = xml::text(r.node, "Marker");
  return page;
}

// Takes options by value because it overwrites marker on each pass, while a starting marker and
// identifier filter apply to every request. The do-while makes at least one call and stops at the
// first empty marker. Example: pages of 100 and 12, with a marker only after the first, give 112
// instances.
std::vector<DbInstance> RdsClient::describe_all_db_instances(DescribeDbInstancesOptions options) {
  std::vector<DbInstance> all;
  do {
    DbInstancesPage page = describe_db_instances(options);
    for (DbInstance& d : page.items) all.push_back(std::move(d));
    options.marker = page.marker;
  } while (!options.marker.empty());
  return all;
}

}  // namespace orvane::aws
