/*
 * Evaluates catalogue rules against a JSON array of resource records and yields one Finding per
 * rule and record of matching type. evaluate keeps the records whose applies_when conditions hold,
 * then checks each condition through lookup and holds. The first failing condition marks the
 * finding fail with its evidence; otherwise absent or unknown values make it not_checked. The
 * anonymous helpers absorb loose JSON shapes: single values standing in for lists, ports given as
 * strings, and policy documents given as JSON text.
 */
#include <algorithm>

#include "core/text.h"
#include "rules/rule.h"
#include "rules/terraform_records.h"

namespace orvane::rules {
namespace {

// Nested blocks may be lists of one map, so lookup descends into the first element:
// {"logging":[{"enabled":true}]} resolves "logging.enabled".
const Json& one_or_first(const Json& value) { return value.is_array() && !value.empty() ? value[0] : value; }

// A null pointer, null, and an empty string, array or object count as empty, while false and 0 do
// not.
bool empty_value(const Json* value) {
  return !value || value->is_null() ||
         ((value->is_string() || value->is_array() || value->is_object()) && value->empty());
}

// IAM allows one value where a list is expected.
std::vector<Json> many(const Json& value) {
  if (value.is_array()) return {value.begin(), value.end()};
  // Null yields no elements, so an absent list is iterated zero times.
  if (value.is_null()) return {};
  return {value};
}

// Numbers and strings that std::stoll accepts give a port, and anything else yields the fallback
// instead of throwing.
long long as_port(const Json& value, long long fallback) {
  if (value.is_number()) return value.get<long long>();
  if (value.is_string()) {
    try {
      return std::stoll(value.get<std::string>());
    } catch (const std::exception&) {
    }
  }
  return fallback;
}

// Does an allowing rule open `port` (-1: "all traffic") to the whole `family` range?
bool world_ingress(const Json& rules, long long port, const std::string& family) {
  const std::string world = family == "ipv6" ? "::/0" : "0.0.0.0/0";
  for (const Json& rule : many(rules)) {
    if (!rule.is_object()) continue;
    // A rule with no action is treated as allow, and only deny is skipped.
    if (text::lower(rule.value("action", std::string("allow"))) == "deny") continue;
    bool open = false;
    for (const char* key : {"cidr_blocks", "ipv6_cidr_blocks", "cidr_block", "ipv6_cidr_block"})
      if (const auto it = rule.find(key); it != rule.end())
        for (const Json& range : many(*it)) open = open || range == world;
    if (!open) continue;
    // Protocol defaults to tcp, and a numeric protocol is dumped, so -1 becomes "-1" and 6 becomes
    // "6".
    const std::string protocol = text::lower(
        rule.contains("protocol")
            ? (rule["protocol"].is_string() ? rule["protocol"].get<std::string>() : rule["protocol"].dump())
            : std::string("tcp"));
    const bool every = protocol == "-1" || protocol == "all";
    // For all traffic the rule must cover every port: protocol all, or from_port <= 0 and to_port
    // >= 65535, with missing bounds taken as 0 and 65535.
    if (port == -1) {
      const long long from = as_port(rule.value("from_port", Json(0)), 0);
      const long long to = as_port(rule.value("to_port", Json(65535)), 65535);
      if (every || (from <= 0 && to >= 65535)) return true;
      continue;
    }
    if (every) return true;
    // A missing to_port defaults to from_port, so from_port 22 alone covers only 22. With both
    // missing the range is -1..-1, which matches no real port. Only tcp and udp, by name or as 6
    // and 17, reach the range test.
    const long long from = as_port(rule.value("from_port", Json(-1)), -1);
    const long long to = as_port(rule.value("to_port", Json(from)), from);
    if ((protocol == "tcp" || protocol == "6" || protocol == "udp" || protocol == "17") && from <= port &&
        port <= to)
      return true;
  }
  return false;
}

// The Allow statements of a policy document (a map or its JSON text).
std::vector<Json> allow_statements(const Json& document) {
  Json parsed = document;
  // Parsing does not throw: invalid text gives a value that is not an object, so the document
  // yields no statements.
  if (document.is_string()) parsed = Json::parse(document.get<std::string>(), nullptr, false);
  if (!parsed.is_object()) return {};
  std::vector<Json> out;
  for (const Json& statement : many(parsed.value("Statement", Json(nullptr))))
    if (statement.is_object() && statement.value("Effect", std::string()) == "Allow")
      out.push_back(statement);
  return out;
}

std::optional<TimePoint> time_of(const Json& value) {
  // Non-string, empty and unparsable times all become nullopt, which within_days treats as not
  // recent.
  if (!value.is_string() || value.get<std::string>().empty()) return std::nullopt;
  try {
    return parse_iso(value.get<std::string>());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Days may be fractional: 0.5 is 43200 seconds. A time after now gives a negative difference and
// counts as recent.
bool within_days(const std::optional<TimePoint>& when, double days, TimePoint now) {
  return when && now - *when <= std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::duration<double>(days * 86400));
}

// Whether `value` passes `c`; `evidence` says why not.
bool holds(const Condition& c, const Json& value, TimePoint now, std::string& evidence) {
  const auto shown = [&] {
    // Strings are shown unquoted and other values as JSON text, e.g. "versioning.enabled = false".
    return c.path + " = " + (value.is_string() ? value.get<std::string>() : value.dump());
  };
  bool ok = false;
  // Simple tests set ok and share the evidence at the end. Structured tests return early with
  // their own evidence.
  switch (c.test) {
    case Test::is_true:
      ok = value.is_boolean() && value.get<bool>();
      break;
    case Test::is_false:
      ok = value.is_boolean() && !value.get<bool>();
      break;
    case Test::equals:
      ok = value == c.value;
      break;
    case Test::one_of:
      ok = std::find(c.value.begin(), c.value.end(), value) != c.value.end();
      break;
    case Test::at_least:
      // A value that is not a number fails these bounds instead of throwing.
      ok = value.is_number() && value.get<double>() >= c.value.get<double>();
      break;
    case Test::at_most:
      ok = value.is_number() && value.get<double>() <= c.value.get<double>();
      break;
    case Test::is_set:
      ok = !empty_value(&value);
      break;
    case Test::not_set:
      ok = empty_value(&value);
      break;
    case Test::is_empty:
      // Unlike not_set, an empty string is not empty here.
      ok = value.is_null() || ((value.is_array() || value.is_object()) && value.empty());
      break;
    case Test::no_world_ingress:
      ok = !world_ingress(value, c.value["port"].get<long long>(), c.value["family"].get<std::string>());
      if (!ok) evidence = "a rule of " + c.path + " is open to the world";
      return ok;
    case Test::policy_no_admin:
    case Test::policy_no_service_wildcard:
    case Test::policy_no_not_action: {
      // Statements are checked in order, and the first offending one decides the evidence.
      for (const Json& statement : allow_statements(value)) {
        if (c.test == Test::policy_no_not_action && statement.contains("NotAction")) {
          evidence = "an Allow statement uses NotAction";
          return false;
        }
        const std::vector<Json> actions = many(statement.value("Action", Json(nullptr)));
        const std::vector<Json> resources = many(statement.value("Resource", Json(nullptr)));
        const bool all_resources =
            std::find(resources.begin(), resources.end(), Json("*")) != resources.end();
        for (const Json& action : actions) {
          if (!action.is_string()) continue;
          const std::string a = action.get<std::string>();
          // Admin needs a full wildcard action together with a "*" resource: "s3:*" on "*", or "*"
          // on one ARN, does not trigger it.
          if (c.test == Test::policy_no_admin && (a == "*" || a == "*:*") && all_resources) {
            evidence = "an Allow statement grants " + a + " on *";
            return false;
          }
          // Catches "s3:*"-style grants. "*:*" is left to the admin test, and the size check
          // excludes the bare ":*".
          if (c.test == Test::policy_no_service_wildcard && a.size() > 2 && a.ends_with(":*") && a != "*:*") {
            evidence = "an Allow statement grants " + a;
            return false;
          }
        }
      }
      return true;
    }
    case Test::none_has: {
      for (const Json& entry : many(value)) {
        // Non-object entries never match. c.value names the field to read and lists the forbidden
        // values under "in".
        const auto it = entry.is_object() ? entry.find(c.value["field"].get<std::string>()) : entry.end();
        if (it != entry.end() &&
            std::find(c.value["in"].begin(), c.value["in"].end(), *it) != c.value["in"].end()) {
          evidence = c.path + " has " + (it->is_string() ? it->get<std::string>() : it->dump());
          return false;
        }
      }
      return true;
    }
    case Test::count_at_most: {
      std::size_t count = 0;
      for (const Json& entry : many(value))
        count += entry.is_object() &&
                 entry.value(c.value["field"].get<std::string>(), Json(nullptr)) == c.value["equals"];
      ok = count <= c.value["max"].get<std::size_t>();
      if (!ok)
        evidence =
            std::to_string(count) + " entries of " + c.path + " are " + c.value["equals"].get<std::string>();
      return ok;
    }
    case Test::recent_entries: {
      for (const Json& entry : many(value)) {
        // Only entries whose "where" field equals c.value["equals"] are dated; the others are
        // skipped.
        if (!entry.is_object() ||
            entry.value(c.value["where"].get<std::string>(), Json(nullptr)) != c.value["equals"])
          continue;
        const Json& when = entry.value(c.value["field"].get<std::string>(), Json(nullptr));
        // An entry without a time is skipped unless missing_is_old is set. Then time_of gives
        // nullopt and the entry fails as "never".
        if (when.is_null() && !c.value.value("missing_is_old", false)) continue;
        if (!within_days(time_of(when), c.value["days"].get<double>(), now)) {
          evidence = c.path + " has an entry whose " + c.value["field"].get<std::string>() + " is " +
                     (when.is_string() ? when.get<std::string>() : "never") + ", older than " +
                     c.value["days"].dump() + " days";
          return false;
        }
      }
      return true;
    }
    case Test::recent:
      ok = within_days(time_of(value), c.value.get<double>(), now);
      if (!ok) evidence = shown() + ", older than " + c.value.dump() + " days";
      return ok;
  }
  if (!ok) evidence = shown();
  return ok;
}

}  // namespace

std::string to_string(Status status) {
  switch (status) {
    case Status::pass:
      return "pass";
    case Status::fail:
      return "fail";
    case Status::not_checked:
      return "not_checked";
  }
  // Reached only for a value outside the enumerators.
  return "not_checked";
}

// Tries attributes first, then properties, walking the dotted path through each. A path that is
// incomplete under attributes is retried under properties, and the first full match wins. The
// result points into record.
const Json* lookup(const Json& record, std::string_view path) {
  for (const char* section : {"attributes", "properties"}) {
    const auto top = record.find(section);
    if (top == record.end() || !top->is_object()) continue;
    const Json* here = &*top;
    bool found = true;
    for (const std::string& part : text::split(std::string(path), '.')) {
      const Json& map = one_or_first(*here);
      const auto it = map.is_object() ? map.find(part) : map.end();
      if (it == map.end()) {
        found = false;
        break;
      }
      here = &*it;
    }
    if (found) return here;
  }
  return nullptr;
}

std::vector<Finding> evaluate(const std::vector<Rule>& rules, const Json& records, TimePoint now) {
  std::vector<Finding> out;
  if (!records.is_array()) return out;
  for (const Rule& rule : rules) {
    for (const Json& record : records) {
      // Non-object records and records of other types produce no finding at all.
      if (!record.is_object() || record.value("type", std::string()) != rule.resource_type) continue;
      bool applies = true;
      for (const Condition& c : rule.applies_when) {
        const Json* value = lookup(record, c.path);
        std::string ignored;
        // A missing value is tested as when_absent or null. Every condition is checked, and a
        // failure drops the record without a finding.
        if (!holds(c, value ? *value : c.when_absent.value_or(Json(nullptr)), now, ignored)) applies = false;
      }
      if (!applies) continue;
      // A string id is used as-is, and any other id is dumped as JSON text, so 42 becomes "42".
      Finding f{.rule = rule.id,
                .resource = record.contains("id") && record["id"].is_string()
                                ? record["id"].get<std::string>()
                                : record.value("id", Json("")).dump(),
                .severity = rule.severity,
                .status = Status::pass};
      if (const auto source = record.find("source"); source != record.end() && source->is_object()) {
        f.file = source->value("file", std::string());
        if (source->contains("line") && (*source)["line"].is_number())
          f.line = (*source)["line"].get<long long>();
      }
      std::vector<std::string> missing;
      for (const Condition& c : rule.conditions) {
        const Json* value = lookup(record, c.path);
        // A missing path with no when_absent is noted and skipped, so later conditions still run
        // and can still fail the finding.
        if (!value && !c.when_absent) {
          missing.push_back(c.path);
          continue;
        }
        // A value that is_unknown reports is noted with its "unknown" text instead of tested,
        // except for is_set tests, which evaluate it.
        if (value && is_unknown(*value) && c.test != Test::is_set) {
          missing.push_back(c.path + " (" + (*value)["unknown"].get<std::string>() + ")");
          continue;
        }
        std::string evidence;
        if (!holds(c, value ? *value : *c.when_absent, now, evidence)) {
          f.status = Status::fail;
          f.evidence = evidence;
          break;
        }
      }
      // fail outranks missing values. With only a.b and c missing, the evidence reads "a.b, c not
      // known".
      if (f.status != Status::fail && !missing.empty()) {
        f.status = Status::not_checked;
        f.evidence = text::join(missing, ", ") + " not known";
      }
      out.push_back(std::move(f));
    }
  }
  return out;
}

const Rule* find_rule(std::string_view id) {
  // Linear scan of the catalogue: the first rule with the id, or nullptr when none has it.
  for (const Rule& rule : rule_catalogue())
    if (rule.id == id) return &rule;
  return nullptr;
}

Json rule_json(const Rule& rule) {
  // All three mappings are written even when empty, unlike the tags in progress_finding.
  return {{"id", rule.id},
          {"title", rule.title},
          {"severity", rule.severity},
          {"resource_type", rule.resource_type},
          {"mappings",
           {{"cis-3.0", rule.mappings.cis}, {"soc2", rule.mappings.soc2}, {"fsbp", rule.mappings.fsbp}}},
          {"rationale", rule.rationale},
          {"remediation", {{"cli", rule.remediation.cli}, {"terraform", rule.remediation.terraform}}}};
}

}  // namespace orvane::rules
