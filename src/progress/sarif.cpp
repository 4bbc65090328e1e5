/*
 * Builds a SARIF 2.1.0 log from findings: rules are deduplicated by rule id, each finding becomes
 * one result pointing to its rule by index, and warnings become tool notifications. sarif_level
 * and security_severity both go through parse_severity, treating unknown severities as info.
 * sarif_uri percent-encodes file paths for artifact locations. The first finding of each rule id
 * decides that rule's description, default level, security severity, help and tags; later findings
 * with the same id only add results.
 */
#include "progress/sarif.h"

#include <cctype>
#include <map>

#include "progress/gate.h"

namespace orvane::progress {
namespace {

// GitHub ranks security alerts by this number (CVSS-like, 0.0 to 10.0).
std::string security_severity(std::string_view severity) {
  // An unknown severity falls to info and scores "0.0".
  switch (parse_severity(severity).value_or(Severity::info)) {
    case Severity::critical:
      return "9.5";
    case Severity::high:
      return "8.0";
    case Severity::medium:
      return "5.5";
    case Severity::low:
      return "3.0";
    case Severity::info:
      break;
  }
  return "0.0";
}

// `rule_index` is the position of the finding's rule in the driver's rules array.
Json result_of(const Finding& finding, std::size_t rule_index) {
  Json result = {{"ruleId", finding.rule_id},
                 {"ruleIndex", rule_index},
                 {"level", sarif_level(finding.severity)},
                 {"message", {{"text", finding.message}}}};
  Json location = Json::object();
  if (!finding.file.empty()) {
    Json physical = {{"artifactLocation", {{"uri", sarif_uri(finding.file)}}}};
    // Lines below 1 are left out, since SARIF lines count from 1.
    if (finding.line && *finding.line >= 1) physical["region"] = {{"startLine", *finding.line}};
    location["physicalLocation"] = std::move(physical);
  }
  if (!finding.resource.empty())
    location["logicalLocations"] = Json::array({{{"name", finding.resource}, {"kind", "resource"}}});
  // A finding with neither file nor resource gets no locations key at all.
  if (!location.empty()) result["locations"] = Json::array({location});
  // Suppressed findings stay in the results, marked with an external suppression that carries the
  // reason.
  if (finding.suppressed)
    result["suppressions"] = Json::array({{{"kind", "external"}, {"justification", *finding.suppressed}}});
  result["properties"] = {{"severity", finding.severity}};
  return result;
}

}  // namespace

std::string sarif_level(std::string_view severity) {
  // "moderate" maps to "warning", while "warning" reads as low and so becomes "note".
  switch (parse_severity(severity).value_or(Severity::info)) {
    case Severity::critical:
    case Severity::high:
      return "error";
    case Severity::medium:
      return "warning";
    case Severity::low:
    case Severity::info:
      break;
  }
  return "note";
}

std::string sarif_uri(std::string_view file) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const char c : file) {
    const auto u = static_cast<unsigned char>(c);
    // Everything outside letters, digits, "-._~" and "/" is encoded byte by byte in upper-case
    // hex: "my file.tf" becomes "my%20file.tf", and a multibyte UTF-8 character becomes one %XX
    // per byte.
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += c;
    } else {
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 0x0F];
    }
  }
  return out;
}

Json sarif_log(const SarifTool& tool, const std::vector<Finding>& findings,
               const std::vector<std::string>& warnings) {
  Json rules = Json::array();
  std::map<std::string, std::size_t> index;
  Json results = Json::array();
  for (const Finding& finding : findings) {
    // emplace inserts only on the first occurrence of an id; afterwards `at` points to the index
    // stored then, so results share that rule.
    auto [at, added] = index.emplace(finding.rule_id, rules.size());
    if (added) {
      Json rule = {
          {"id", finding.rule_id},
          {"shortDescription", {{"text", finding.rule_text.empty() ? finding.message : finding.rule_text}}},
          {"defaultConfiguration", {{"level", sarif_level(finding.severity)}}},
          {"properties", {{"security-severity", security_severity(finding.severity)}}}};
      if (!finding.help.empty()) rule["help"] = {{"text", finding.help}};
      if (!finding.tags.empty()) rule["properties"]["tags"] = finding.tags;
      rules.push_back(std::move(rule));
    }
    results.push_back(result_of(finding, at->second));
  }
  Json notifications = Json::array();
  for (const std::string& warning : warnings)
    notifications.push_back({{"level", "warning"}, {"message", {{"text", warning}}}});
  // A log is produced only for a run that got this far, so execution is reported as successful
  // even when findings exist.
  Json invocation = {{"executionSuccessful", true}};
  // The notifications key appears only when there are warnings.
  if (!notifications.empty()) invocation["toolExecutionNotifications"] = std::move(notifications);
  Json driver = {{"name", tool.name}, {"version", tool.version}, {"rules", std::move(rules)}};
  return {{"$schema", kSarifSchema},
          {"version", "2.1.0"},
          {"runs", Json::array({{{"tool", {{"driver", std::move(driver)}}},
                                 {"invocations", Json::array({std::move(invocation)})},
                                 {"results", std::move(results)}}})}};
}

}  // namespace orvane::progress
