/*
 * Builds the Route 53 and certificate Terraform for the app_domains mappings. Hostnames are
 * grouped under the zone dns_zone_of gives them. Each zone gets a hosted zone, and each hostname
 * an alias A record to aws_lb.main. certificate then adds one DNS-validated certificate covering
 * every hostname, and a name_servers output lists each zone's name servers. zones keeps the order
 * in which zones are first met, and hosts holds each zone's hostnames without duplicates, so the
 * output follows the input order.
 */
#include <algorithm>
#include <map>
#include <set>

#include "core/text.h"
#include "migrate/generator/hcl_parts.h"
#include "migrate/generator/stack_files.h"
#include "terraform/labels.h"

namespace orvane::migrate::stack {

using hcl::q;
using terraform::HclWriter;

std::string dns_zone_of(const std::string& hostname) {
  std::string host = text::lower(hostname);
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host.rfind("*.", 0) == 0) host = host.substr(2);
  const std::vector<std::string> labels = text::split(host, '.');
  if (labels.size() < 2) return "";
  static const std::set<std::string> generic_second_levels{"co", "com", "org", "net", "ac", "gov", "edu"};
  const std::size_t n = labels.size();
  std::size_t keep = 2;
  // The n >= 3 test keeps a bare "co.uk" as itself instead of reaching past its first label.
  if (n >= 3 && labels[n - 1].size() == 2 && generic_second_levels.count(labels[n - 2])) keep = 3;
  std::vector<std::string> tail(labels.end() - static_cast<std::ptrdiff_t>(keep), labels.end());
  return text::join(tail, ".");
}

namespace {

// One certificate for the app's whole domain set, validated through records in the zones above;
// the HTTPS listener waits for the validation.
void certificate(HclWriter& w, const std::vector<std::string>& zones,
                 std::map<std::string, std::vector<std::string>>& hosts,
                 const std::vector<std::pair<std::string, std::string>>& zone_labels) {
  // Each zone in zones holds at least one hostname and this runs only when some zone was written,
  // so names is never empty. Its first name becomes domain_name and the rest become alternative
  // names.
  std::vector<std::string> names;
  for (const auto& zone : zones)
    for (const auto& host : hosts[zone]) names.push_back(host);
  w.blank();
  w.open("resource \"aws_acm_certificate\" \"main\"");
  w.attr("domain_name", q(names.front()));
  if (names.size() > 1) {
    std::vector<std::string> rest;
    for (std::size_t i = 1; i < names.size(); ++i) rest.push_back(q(names[i]));
    w.attr("subject_alternative_names", "[" + text::join(rest, ", ") + "]");
  }
  w.attr("validation_method", q("DNS"));
  w.open("lifecycle");
  w.attr("create_before_destroy", "true");
  w.close();
  w.close();
  w.blank();
  w.raw("# The zone each certificate name is validated in.");
  // Maps each hostname to the id of the zone that owns it. The validation records below are keyed
  // by the same domain names, so each record lands in the right zone.
  w.open("locals");
  w.open_attr("certificate_zones", "{");
  for (const auto& [zone, label] : zone_labels)
    for (const auto& host : hosts[zone]) w.attr(q(host), "aws_route53_zone." + label + ".zone_id");
  w.close();
  w.close();
  w.blank();
  w.open("resource \"aws_route53_record\" \"certificate_validation\"");
  w.attr(
      "for_each",
      "{ for option in aws_acm_certificate.main.domain_validation_options : option.domain_name => option }");
  w.attr("zone_id", "local.certificate_zones[each.key]");
  w.attr("name", "each.value.resource_record_name");
  w.attr("type", "each.value.resource_record_type");
  w.attr("records", "[each.value.resource_record_value]");
  w.attr("ttl", "60");
  w.attr("allow_overwrite", "true");
  w.close();
  w.blank();
  w.open("resource \"aws_acm_certificate_validation\" \"main\"");
  w.attr("certificate_arn", "aws_acm_certificate.main.arn");
  w.attr("validation_record_fqdns",
         "[for record in aws_route53_record.certificate_validation : record.fqdn]");
  w.close();
}

}  // namespace

// One zone per registrable domain, and an alias A record per hostname pointing at the load
// balancer. The zone's name servers must then be set at the registrar (see the outputs).
std::string dns_tf(const Json& mappings) {
  std::vector<std::string> zones;
  std::map<std::string, std::vector<std::string>> hosts;  // zone -> hostnames
  for (const auto& mapping : mappings) {
    if (!mapping.is_object() || hcl::text_member(mapping, "source_type", "") != "app_domains") continue;
    auto domains = mapping.find("domains");
    if (domains == mapping.end() || !domains->is_array()) continue;
    for (const auto& d : *domains) {
      if (!d.is_string()) continue;
      // Lowercasing before the duplicate check merges hostnames that differ only in case into one
      // record.
      const std::string host = text::lower(d.get<std::string>());
      const std::string zone = dns_zone_of(host);
      if (zone.empty()) continue;
      // The zone joins zones only on first sight, checked before hosts[zone] below creates its
      // entry.
      if (!hosts.count(zone)) zones.push_back(zone);
      auto& list = hosts[zone];
      if (std::find(list.begin(), list.end(), host) == list.end()) list.push_back(host);
    }
  }
  HclWriter w;
  std::set<std::string> zone_labels, record_labels;
  std::vector<std::pair<std::string, std::string>> written;  // zone, label
  for (const auto& zone : zones) {
    // Zone and record labels are made unique in separate sets. Two hostnames whose resource labels
    // coincide get "-2" on the second record.
    const std::string zone_label = hcl::label_for(terraform::resource_label(zone), zone_labels);
    if (!written.empty()) w.blank();
    written.emplace_back(zone, zone_label);
    w.open("resource \"aws_route53_zone\" \"" + zone_label + "\"");
    w.attr("name", q(zone));
    w.open_attr("tags", "{");
    w.attr("Environment", "var.environment");
    w.close();
    w.close();
    for (const auto& host : hosts[zone]) {
      w.blank();
      w.open("resource \"aws_route53_record\" \"" +
             hcl::label_for(terraform::resource_label(host), record_labels) + "\"");
      w.attr("zone_id", "aws_route53_zone." + zone_label + ".zone_id");
      w.attr("name", q(host));
      w.attr("type", q("A"));
      w.open("alias");
      w.attr("name", "aws_lb.main.dns_name");
      w.attr("zone_id", "aws_lb.main.zone_id");
      w.attr("evaluate_target_health", "true");
      w.close();
      w.close();
    }
  }
  // With no usable domain the file stays empty, without a certificate or output.
  if (written.empty()) return w.str();
  certificate(w, zones, hosts, written);
  w.blank();
  w.open("output \"name_servers\"");
  w.attr("description", q("Name servers to set at each domain's registrar"));
  w.open_attr("value", "{");
  for (const auto& [zone, label] : written) w.attr(q(zone), "aws_route53_zone." + label + ".name_servers");
  w.close();
  w.close();
  return w.str();
}

}  // namespace orvane::migrate::stack
