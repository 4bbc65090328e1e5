#pragma once
/// The check library: rules as data over resource records ({id, type, name, attributes,
/// properties}), the same records whether they came from a live scan or from Terraform.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/time.h"

namespace orvane::rules {

/// How a condition judges the value at its attribute path.
enum class Test {
  is_true,                     ///< the boolean true
  is_false,                    ///< the boolean false
  equals,                      ///< equal to `value`
  one_of,                      ///< equal to one entry of the list `value`
  at_least,                    ///< a number >= `value`
  at_most,                     ///< a number <= `value`
  is_set,                      ///< present, not null, not an empty text, list or map
  not_set,                     ///< absent, null or empty
  is_empty,                    ///< a list or map without entries (absent or null counts as empty)
  no_world_ingress,            ///< no allowing rule of the list reaches port `value.port` ("-1": every port)
                               ///< from `value.family` "ipv4" (0.0.0.0/0) or "ipv6" (::/0)
  policy_no_admin,             ///< no Allow statement grants "*" (or "*:*") on "*"
  policy_no_service_wildcard,  ///< no Allow statement grants "service:*"
  policy_no_not_action,        ///< no Allow statement uses NotAction
  none_has,                    ///< no entry of the list has field `value.field` in `value.in`
  count_at_most,               ///< at most `value.max` entries have `value.field` == `value.equals`
  recent_entries,              ///< entries whose `value.where` == `value.equals` have `value.field` (an
                               ///< ISO 8601 time) no older than `value.days`; a missing time is too old
                               ///< when `value.missing_is_old`
  recent,                      ///< an ISO 8601 time no older than `value` days
};

/// One test on one attribute. The path is dotted ("encryption.algorithm"); it is looked up in
/// the record's `attributes`, then its `properties`; a list on the way stands for its first entry.
struct Condition {
  std::string path;
  Test test;
  Json value = nullptr;
  /// The value a record that lacks the path is taken to have (Terraform's default when an
  /// argument is left out); without one such a record is "not checked".
  std::optional<Json> when_absent = std::nullopt;
};

struct Mappings {
  std::string cis;   ///< CIS AWS Foundations Benchmark v3.0 requirement, e.g. "2.1.4"
  std::string soc2;  ///< SOC 2 trust services criterion, e.g. "CC6.1"
  std::string fsbp;  ///< AWS Foundational Security Best Practices control, e.g. "S3.8"
};

struct Remediation {
  std::string cli;
  std::string terraform;
};

struct Rule {
  std::string id;
  std::string title;
  std::string severity;  ///< "critical", "high", "medium", "low"
  std::string resource_type;
  std::vector<Condition> conditions;      ///< all must hold for a pass
  std::vector<Condition> applies_when{};  ///< the rule judges only records for which these hold
  Mappings mappings{};
  std::string rationale{};
  Remediation remediation{};
};

enum class Status { pass, fail, not_checked };
std::string to_string(Status status);

/// What one rule said of one resource.
struct Finding {
  std::string rule;
  std::string resource;
  std::string severity;
  Status status = Status::not_checked;
  std::string evidence;  ///< what was found: "storage_encrypted = false", "kms_key_id not recorded"
  std::string file;      ///< where the resource is defined, when known (Terraform)
  std::optional<long long> line;
};

/// Every rule of the library, in id order within each service.
const std::vector<Rule>& rule_catalogue();
const Rule* find_rule(std::string_view id);

/// Each rule on each record of its type (records without a type the rules know are passed
/// over). `now` dates the age conditions.
std::vector<Finding> evaluate(const std::vector<Rule>& rules, const Json& records, TimePoint now);

/// The value at `path` in the record (attributes first, then properties), or null when absent.
const Json* lookup(const Json& record, std::string_view path);

/// A rule as a document: id, title, severity, resource_type, mappings, rationale, remediation.
Json rule_json(const Rule& rule);

}  // namespace orvane::rules
