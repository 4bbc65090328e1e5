// `verify rules`: the rule library as a listing, a framework's requirements, or both judged on
// a scan document or on Terraform.
#include <filesystem>
#include <iostream>
#include <map>

#include "core/error.h"
#include "core/json.h"
#include "core/text.h"
#include "core/time.h"
#include "rules/check_runner.h"
#include "rules/frameworks.h"
#include "rules/terraform_records.h"
#include "term/style.h"
#include "verify/commands.h"
#include "verify/records.h"

namespace orvane::verify {
namespace {

// The records the options name; nullopt when none was named.
std::optional<Json> input_records(const RulesOptions& o) {
  // The scan file is tried first; run_rules rejects both options together before calling here.
  if (o.scan_file) return resource_list(read_scan_document(*o.scan_file));
  if (!o.terraform) return std::nullopt;
  const std::filesystem::path path(*o.terraform);
  // A directory is read as Terraform source; any other existing path must be a JSON document,
  // which goes to plan_records.
  if (std::filesystem::is_directory(path)) return rules::terraform_records(path);
  // A path that is neither a directory nor existing ends the command here with a usage error.
  if (!std::filesystem::exists(path)) throw UsageError("'" + path.string() + "' does not exist");
  return rules::plan_records(read_json_file(path));
}

// Any status other than pass or fail, not_checked included, shows the question mark.
const char* icon(const std::string& status) { return status == "pass" ? "✅" : status == "fail" ? "❌" : "❔"; }

}  // namespace

void run_rules(const RulesOptions& o, std::ostream& out) {
  try {
    if (o.scan_file && o.terraform) throw UsageError("give --scan or --terraform, not both");
    // With no input, no rules run and findings stays empty, so the framework view only lists
    // requirements and the rules that serve them.
    const std::optional<Json> records = input_records(o);
    std::vector<rules::Finding> findings;
    if (records) findings = rules::run_rules(*records, now()).findings;

    if (o.framework) {
      const auto view = rules::framework_view(*o.framework, findings);
      // In JSON a requirement's status is null when nothing was judged, so a bare listing cannot
      // be read as a passing result.
      if (o.format == "json") {
        Json list = Json::array();
        for (const auto& r : view)
          list.push_back({{"id", r.id},
                          {"title", r.title},
                          {"automated", r.automated},
                          {"rules", r.rules},
                          {"status", records ? Json(r.status) : Json(nullptr)},
                          {"failed", r.failed},
                          {"passed", r.passed},
                          {"not_checked", r.not_checked}});
        out << to_document(Json{{"framework", *o.framework}, {"requirements", list}}) << "\n";
        return;
      }
      // Counts requirements per status; operator[] creates missing entries as zero, so a status
      // that never occurred still prints 0 in the summary.
      std::map<std::string, std::size_t> totals;
      for (const auto& r : view) {
        std::string line = r.id + " " + r.title;
        if (!r.automated) line += " (manual)";
        if (records) {
          line = std::string(icon(r.status)) + " " + line;
          ++totals[r.status];
          // A requirement with no rule behind it cannot be judged, whatever the records hold.
          if (r.rules.empty()) {
            line += ": not checked (no rule)";
          } else {
            line += ": " + std::to_string(r.failed) + " failed, " + std::to_string(r.passed) + " passed, " +
                    std::to_string(r.not_checked) + " not checked";
          }
        } else {
          // Without records the line shows the rules behind a requirement, e.g. "ID Title ←
          // rule_a, rule_b", or "(no rule)".
          line += r.rules.empty() ? " (no rule)" : " ← " + text::join(r.rules, ", ");
        }
        out << line << "\n";
      }
      if (records)
        out << "\n"
            << *o.framework << ": " << totals["pass"] << " pass, " << totals["fail"] << " fail, "
            << totals["not_checked"] << " not checked of " << view.size() << " requirements\n";
      return;
    }

    if (records) {
      if (o.format == "json") {
        out << to_document(Json{{"findings", rules::findings_document(findings)}}) << "\n";
        return;
      }
      // Indexed by the numeric value of rules::Status; the summary reads index 0 as passed, 1 as
      // failed and 2 as not checked, so it relies on the enum having that order.
      std::size_t counts[3] = {0, 0, 0};
      for (const auto& f : findings) {
        ++counts[static_cast<int>(f.status)];
        // Passing findings are only counted; failures print with a cross and every other status
        // with a question mark.
        if (f.status == rules::Status::pass) continue;
        const auto finding = rules::progress_finding(f);
        out << (f.status == rules::Status::fail ? "❌ " : "❔ ") << f.rule << " " << finding.message << "\n";
      }
      out << "\n" << counts[0] << " passed, " << counts[1] << " failed, " << counts[2] << " not checked\n";
      return;
    }

    // With neither a framework nor records the command lists the rule catalogue itself.
    if (o.format == "json") {
      Json list = Json::array();
      for (const auto& rule : rules::rule_catalogue()) list.push_back(rules::rule_json(rule));
      out << to_document(Json{{"rules", list}}) << "\n";
      return;
    }
    for (const auto& rule : rules::rule_catalogue()) {
      out << rule.id << "  [" << rule.severity << "] " << rule.resource_type << "  " << rule.title;
      std::vector<std::string> tags;
      if (!rule.mappings.cis.empty()) tags.push_back("CIS " + rule.mappings.cis);
      if (!rule.mappings.soc2.empty()) tags.push_back("SOC2 " + rule.mappings.soc2);
      if (!rule.mappings.fsbp.empty()) tags.push_back("FSBP " + rule.mappings.fsbp);
      // Tags appear only for frameworks the rule maps to, e.g. "  (CIS x, FSBP y)"; a rule with no
      // mappings ends at its title.
      if (!tags.empty()) out << "  (" << text::join(tags, ", ") << ")";
      out << "\n";
    }
    out << "\n" << rules::rule_catalogue().size() << " rules\n";
  } catch (const CommandExit&) {
    throw;
  } catch (const std::exception& e) {
    std::cerr << term::styled(std::string("❌ Rules failed: ") + e.what(), "red") << "\n";
    throw CommandExit(1);
  }
}

}  // namespace orvane::verify
