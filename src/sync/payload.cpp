/*
 * Converts a scan result document of varying shape into the upload payload: tool and provider
 * labels, a status, a six-count summary and a list of finding records. detect_tool takes an
 * explicit tool member or guesses the tool from which top-level keys exist. extract_summary and
 * extract_findings each read either a findings array or a validations object of per-type issue
 * lists, and fall back to defaults for missing members.
 */
#include "sync/payload.h"

#include <vector>

#include "core/text.h"

namespace orvane::sync {
namespace {

bool has(const Json& document, const char* key) { return document.is_object() && document.contains(key); }

// Counts are integers on the wire; documents that wrote them as other numbers still count.
long long count_of(const Json& value) {
  if (value.is_number_integer()) return value.get<long long>();
  // A fractional count is truncated toward zero, e.g. 3.9 gives 3; strings, booleans and null give
  // 0.
  if (value.is_number()) return static_cast<long long>(value.get<double>());
  return 0;
}

// The first of `keys` present in `object`, rendered as text; `fallback` when none is.
std::string first_text(const Json& object, std::initializer_list<const char*> keys,
                       const std::string& fallback) {
  if (!object.is_object()) return fallback;
  for (const char* key : keys) {
    auto it = object.find(key);
    if (it == object.end()) continue;
    if (it->is_string()) return it->get<std::string>();
    // A member that is present but null yields an empty string, not the fallback, and ends the
    // search, so later aliases are not tried.
    if (it->is_null()) return "";
    return to_line(*it);
  }
  return fallback;
}

void add_severity(Json& summary, const Json& item) {
  // A missing severity counts as medium and case is folded, so "HIGH" increments high; other
  // values such as "info" add to no level.
  const std::string severity = text::lower(first_text(item, {"severity"}, "medium"));
  if (severity == "critical" || severity == "high" || severity == "medium" || severity == "low")
    summary[severity] = summary[severity].get<long long>() + 1;
}

const Json& empty_list() {
  static const Json list = Json::array();
  return list;
}

const Json& issues_of(const Json& result) {
  if (result.is_object()) {
    auto it = result.find("issues");
    if (it != result.end() && it->is_array()) return *it;
  }
  return empty_list();
}

}  // namespace

const std::vector<std::string>& tool_identifiers() {
  static const std::vector<std::string> ids = {"verify",  "codify", "migrate", "comply",
                                               "galdrin", "umbrix", "zelkora"};
  return ids;
}

std::optional<std::string> detect_tool(const Json& document) {
  if (!document.is_object()) return std::nullopt;
  // An empty or null `tool` names no tool, so the keys decide.
  if (has(document, "tool") && !document["tool"].is_null()) {
    const Json& tool = document["tool"];
    // A non-string tool is rendered as JSON text, e.g. 3 names the tool "3".
    std::string named = tool.is_string() ? tool.get<std::string>() : to_line(tool);
    if (!named.empty()) return named;
  }
  struct Rule {
    std::vector<const char*> keys;
    const char* tool;
  };
  static const std::vector<Rule> rules = {
      {{"validations"}, "verify"},
      {{"mappings", "migration"}, "migrate"},
      {{"terraform", "import_commands"}, "codify"},
      {{"compliance", "evidence"}, "comply"},
      {{"secrets", "secret_manifest"}, "umbrix"},
      {{"services", "mosaic", "boundaries"}, "zelkora"},
      {{"tables", "schema"}, "galdrin"},
      {{"resources"}, "verify"},
  };
  // Rules are tried in order and the first present key wins, so a document with both "secrets" and
  // "resources" is umbrix; "resources" is the last resort.
  for (const Rule& rule : rules)
    for (const char* key : rule.keys)
      if (has(document, key)) return std::string(rule.tool);
  return std::nullopt;
}

Json extract_summary(const Json& document) {
  Json summary = {
      {"resources_scanned", 0}, {"issues_found", 0}, {"critical", 0}, {"high", 0}, {"medium", 0}, {"low", 0}};
  // An explicit summary member takes precedence: when it is present, resources and validations are
  // not counted at all.
  if (has(document, "summary")) {
    const Json& given = document["summary"];
    auto pick = [&](std::initializer_list<const char*> keys) -> long long {
      if (!given.is_object()) return 0;
      for (const char* key : keys)
        if (given.contains(key)) return count_of(given[key]);
      return 0;
    };
    summary["resources_scanned"] = pick({"resources_scanned", "total_resources"});
    summary["issues_found"] = pick({"issues_found", "total_issues"});
    for (const char* level : {"critical", "high", "medium", "low"}) summary[level] = pick({level});
  } else if (has(document, "resources")) {
    const Json& resources = document["resources"];
    summary["resources_scanned"] = resources.is_array() || resources.is_object() ? resources.size() : 0;
  } else if (has(document, "validations") && document["validations"].is_object()) {
    for (const auto& [type, result] : document["validations"].items()) {
      const Json& issues = issues_of(result);
      summary["issues_found"] =
          summary["issues_found"].get<long long>() + static_cast<long long>(issues.size());
      for (const Json& issue : issues) add_severity(summary, issue);
    }
  }
  if (has(document, "findings") && document["findings"].is_array()) {
    const Json& findings = document["findings"];
    // A findings array replaces issues_found from any branch above, while its severities are added
    // onto the level counts already set; a summary with critical 2 plus one critical finding gives
    // 3.
    summary["issues_found"] = findings.size();
    for (const Json& finding : findings) add_severity(summary, finding);
  }
  return summary;
}

Json extract_findings(const Json& document) {
  Json records = Json::array();
  if (has(document, "findings") && document["findings"].is_array()) {
    std::size_t i = 0;
    for (const Json& f : document["findings"]) {
      // Missing ids are numbered by position, so the third finding without an id is finding-2.
      records.push_back({{"id", first_text(f, {"id"}, "finding-" + std::to_string(i))},
                         {"resource_type", first_text(f, {"resource_type", "type"}, "unknown")},
                         {"resource_id", first_text(f, {"resource_id", "resource"}, "unknown")},
                         {"issue", first_text(f, {"issue", "message", "description"}, "Unknown issue")},
                         {"severity", first_text(f, {"severity"}, "medium")},
                         {"remediation", first_text(f, {"remediation", "fix"}, "")}});
      ++i;
    }
  } else if (has(document, "validations") && document["validations"].is_object()) {
    for (const auto& [type, result] : document["validations"].items()) {
      std::size_t i = 0;
      for (const Json& issue : issues_of(result)) {
        // Ids restart for each validation type, e.g. iam-0, iam-1, s3-0, and the type also serves
        // as the default resource_type.
        records.push_back({{"id", type + "-" + std::to_string(i)},
                           {"resource_type", first_text(issue, {"resource_type"}, type)},
                           {"resource_id", first_text(issue, {"resource_id", "resource"}, "unknown")},
                           {"issue", first_text(issue, {"issue", "message"}, "Unknown issue")},
                           {"severity", first_text(issue, {"severity"}, "medium")},
                           {"remediation", first_text(issue, {"remediation"}, "")}});
        ++i;
      }
    }
  }
  return records;
}

Json build_payload(const Json& document, const std::string& tool, const std::string& provider) {
  Json findings = extract_findings(document);
  // The list is capped at kMaxFindings, but the summary is computed from the whole document, so
  // its counts can exceed the number of records sent.
  if (findings.size() > kMaxFindings) findings.erase(findings.begin() + kMaxFindings, findings.end());
  Json payload = Json::object();
  payload["tool"] = tool;
  payload["provider"] = provider;
  payload["status"] = "completed";
  payload["summary"] = extract_summary(document);
  payload["findings"] = std::move(findings);
  return payload;
}

}  // namespace orvane::sync
