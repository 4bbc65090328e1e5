/*
 * Renders the closing terminal displays of the secrets commands from documents that are already
 * built: the scan summary tables, and the bullet lists of the audit and readiness results. Counts
 * and lists are read through the fields helpers, and a count missing from the document is shown as
 * "0" instead of failing. print_bullets is the shared building block: the audit and validation
 * displays are each a few titled lists, and an empty list prints nothing, not even its title.
 */
#include "secrets/display.h"

#include <algorithm>
#include <ostream>

#include "core/json_fields.h"
#include "core/text.h"
#include "term/style.h"
#include "term/table.h"

namespace orvane::secrets {
namespace {

// Builds a two-column table, with the label column in cyan and the count in green; each row is
// expected to hold exactly those two cells.
void print_table(std::ostream& out, const std::string& title, const char* label,
                 const std::vector<std::vector<std::string>>& rows) {
  term::Table table(title);
  table.add_column(label, "cyan").add_column("Count", "green");
  for (const auto& row : rows) table.add_row(row);
  out << table.render();
}

// A missing key reads as "0"; a present value is turned into text by scalar_text.
std::string count_text(const Json& object, const std::string& key) {
  const Json* value = fields::member(object, key);
  if (!value) return "0";
  return fields::scalar_text(*value, key);
}

// One row per member, in the document's order; a non-object gives no rows, and a nested value is
// shown as "0" instead of raising an error, so {"api_key": 3, "x": {}} gives
// [["api_key","3"],["x","0"]].
std::vector<std::vector<std::string>> count_rows(const Json& counts) {
  std::vector<std::vector<std::string>> rows;
  if (!counts.is_object()) return rows;
  for (const auto& item : counts.items()) {
    rows.push_back(
        {item.key(), item.value().is_primitive() ? fields::scalar_text(item.value(), item.key()) : "0"});
  }
  return rows;
}

std::vector<std::string> texts(const Json& result, const std::string& key) {
  return fields::text_list(result, key);
}

}  // namespace

void print_scan_summary(std::ostream& out, const Json& manifest, bool verbose) {
  const Json& stats = fields::map(manifest, "statistics", "statistics");
  print_table(out, "Secret Discovery Summary", "Category",
              {{"Total Secrets", count_text(manifest, "total_secrets")},
               {"Critical", count_text(stats, "critical_secrets")},
               {"Rotation Required", count_text(stats, "rotation_required")},
               {"Manual Migration", count_text(stats, "manual_migration_required")}});
  // Without verbose, only the four summary rows are printed.
  if (!verbose) return;
  out << "\n";
  print_table(out, "Secrets by Type", "Type",
              count_rows(fields::map(stats, "by_type", "statistics.by_type")));
  out << "\n";
  print_table(out, "Secrets by Classification", "Classification",
              count_rows(fields::map(stats, "by_classification", "statistics.by_classification")));
}

void print_bullets(std::ostream& out, const std::string& title, const std::string& style,
                   const std::vector<std::string>& items) {
  if (items.empty()) return;
  out << "\n" << term::styled(title, style) << "\n";
  for (const auto& item : items) out << "   • " << item << "\n";
}

void print_audit(std::ostream& out, const Json& result, double score) {
  print_bullets(out, "❌ Critical Issues:", "red", texts(result, "issues"));
  print_bullets(out, "⚠️  Warnings:", "yellow", texts(result, "warnings"));
  const auto passed = texts(result, "passed");
  // Only the first five passes are listed; with eight passes, five bullets are printed and then
  // "... and 3 more".
  if (!passed.empty()) {
    const std::vector<std::string> first(passed.begin(),
                                         passed.begin() + std::min<std::size_t>(5, passed.size()));
    print_bullets(out, "✅ Passed Checks:", "green", first);
    if (passed.size() > 5) out << "   ... and " << passed.size() - 5 << " more\n";
  }
  // The score is printed with one decimal place and a percent sign, in bold.
  out << "\n📊 Compliance Score: " << term::styled(text::fixed(score, 1) + "%", "bold") << "\n";
}

void print_validation(std::ostream& out, const Json& result) {
  // The verdict comes from the truthiness of "ready", so a missing member counts as not ready.
  if (fields::truthy(result, "ready")) {
    out << term::styled("✅ Ready for migration!", "bold green") << "\n";
  } else {
    out << term::styled("❌ Not ready for migration", "bold red") << "\n";
  }
  print_bullets(out, "Issues to resolve:", "red", texts(result, "issues"));
  print_bullets(out, "Warnings:", "yellow", texts(result, "warnings"));
}

}  // namespace orvane::secrets
