#include "secrets/display.h"

#include <algorithm>
#include <ostream>

#include "core/text.h"
#include "secrets/json_access.h"
#include "term/style.h"

namespace orvane::secrets {
namespace {

struct Column {
  std::string header;
  std::string style;
};

void print_table(std::ostream& out, const std::string& title, const std::vector<Column>& columns,
                 const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const auto& c : columns) widths.push_back(term::display_width(c.header));
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
      widths[i] = std::max(widths[i], term::display_width(row[i]));
    }
  }
  std::size_t inner = 0;
  for (auto w : widths) inner += w + 3;
  inner = inner ? inner - 1 : 0;
  auto rule = [&](const char* left, const char* mid, const char* right) {
    std::string line = left;
    for (std::size_t i = 0; i < widths.size(); ++i) {
      for (std::size_t k = 0; k < widths[i] + 2; ++k) line += "─";
      line += i + 1 < widths.size() ? mid : right;
    }
    out << line << "\n";
  };
  const std::size_t title_width = term::display_width(title);
  const std::size_t pad = inner + 2 > title_width ? (inner + 2 - title_width) / 2 : 0;
  out << std::string(pad, ' ') << term::styled(title, "italic") << "\n";
  rule("┏", "┳", "┓");
  std::string header = "┃";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    header += " " + term::styled(term::pad_cells(columns[i].header, widths[i]), "bold") + " ┃";
  }
  out << header << "\n";
  rule("┡", "╇", "┩");
  for (const auto& row : rows) {
    std::string line = "│";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const std::string cell = i < row.size() ? row[i] : "";
      line += " " + term::styled(term::pad_cells(cell, widths[i]), columns[i].style) + " │";
    }
    out << line << "\n";
  }
  rule("└", "┴", "┘");
}

std::string count_text(const Json& object, const std::string& key) {
  const Json* value = doc::member(object, key);
  if (!value) return "0";
  return doc::scalar_text(*value, key);
}

std::vector<std::vector<std::string>> count_rows(const Json& counts) {
  std::vector<std::vector<std::string>> rows;
  if (!counts.is_object()) return rows;
  for (const auto& item : counts.items()) {
    rows.push_back({item.key(), item.value().is_primitive() ? doc::scalar_text(item.value(), item.key()) : "0"});
  }
  return rows;
}

std::vector<std::string> texts(const Json& result, const std::string& key) { return doc::text_list(result, key); }

}  // namespace

void print_scan_summary(std::ostream& out, const Json& manifest, bool verbose) {
  const Json& stats = doc::map(manifest, "statistics", "statistics");
  print_table(out, "Secret Discovery Summary", {{"Category", "cyan"}, {"Count", "green"}},
              {{"Total Secrets", count_text(manifest, "total_secrets")},
               {"Critical", count_text(stats, "critical_secrets")},
               {"Rotation Required", count_text(stats, "rotation_required")},
               {"Manual Migration", count_text(stats, "manual_migration_required")}});
  if (!verbose) return;
  out << "\n";
  print_table(out, "Secrets by Type", {{"Type", "cyan"}, {"Count", "green"}},
              count_rows(doc::map(stats, "by_type", "statistics.by_type")));
  out << "\n";
  print_table(out, "Secrets by Classification", {{"Classification", "cyan"}, {"Count", "green"}},
              count_rows(doc::map(stats, "by_classification", "statistics.by_classification")));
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
  if (!passed.empty()) {
    const std::vector<std::string> first(passed.begin(), passed.begin() + std::min<std::size_t>(5, passed.size()));
    print_bullets(out, "✅ Passed Checks:", "green", first);
    if (passed.size() > 5) out << "   ... and " << passed.size() - 5 << " more\n";
  }
  out << "\n📊 Compliance Score: " << term::styled(text::fixed(score, 1) + "%", "bold") << "\n";
}

void print_validation(std::ostream& out, const Json& result) {
  if (doc::truthy(result, "ready")) {
    out << term::styled("✅ Ready for migration!", "bold green") << "\n";
  } else {
    out << term::styled("❌ Not ready for migration", "bold red") << "\n";
  }
  print_bullets(out, "Issues to resolve:", "red", texts(result, "issues"));
  print_bullets(out, "Warnings:", "yellow", texts(result, "warnings"));
}

}  // namespace orvane::secrets
