/*
 * Derives stable rule ids from finding messages and renders findings as text and JSON. rule_id_of
 * scans the message once, skipping quoted names, parenthesised notes and standalone numbers, and
 * joins the remaining words in lower case with hyphens after the check name. located and
 * finding_json render a single finding; findings_json filters a list by whether each finding
 * carries a suppression reason, then renders each one.
 */
#include "progress/findings.h"

#include <cctype>

namespace orvane::progress {

std::string rule_id_of(std::string_view check, std::string_view text) {
  // Only the first ": " cuts; everything after it is dropped.
  if (const auto colon = text.find(": "); colon != std::string_view::npos) text = text.substr(0, colon);
  std::string id(check);
  id += '.';
  // `start` marks where the words begin, so the hyphen and digit tests can tell whether any word
  // has been written yet.
  const std::size_t start = id.size();
  bool in_quote = false;
  int parens = 0;
  // `gap` is true after a separator or at the start, so the next kept letter opens a new word.
  bool gap = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Quotes and brackets do not separate words themselves; the spaces around them do. "Secret
    // 'db' (prod) has 3 versions" under "secrets" gives "secrets.secret-has-versions".
    if (c == '\'') {
      // An apostrophe inside a word ("doesn't") is part of it, not a quote.
      const bool inside_word = i > 0 && i + 1 < text.size() &&
                               std::isalpha(static_cast<unsigned char>(text[i - 1])) &&
                               std::isalpha(static_cast<unsigned char>(text[i + 1]));
      // An opening quote without a closing one hides the rest of the text.
      if (!inside_word) in_quote = !in_quote;
      continue;
    }
    if (c == '(') ++parens;
    if (c == ')') {
      // A stray ')' is ignored rather than letting the depth go negative.
      if (parens > 0) --parens;
      continue;
    }
    if (in_quote || parens > 0) continue;
    const auto u = static_cast<unsigned char>(c);
    // Digits count only inside a word ("soc2"); a number standing alone varies ("port 5432").
    if (std::isalpha(u) || (std::isdigit(u) && !gap && id.size() > start)) {
      // The hyphen goes only between words, never before the first.
      if (gap && id.size() > start) id += '-';
      id += static_cast<char>(std::tolower(u));
      gap = false;
    } else {
      gap = true;
    }
  }
  return id;
}

// For "'a' and 'b'" this gives "a"; empty quotes give an empty string as well.
std::string quoted_name(std::string_view text) {
  const auto open = text.find('\'');
  if (open == std::string_view::npos) return "";
  const auto close = text.find('\'', open + 1);
  if (close == std::string_view::npos) return "";
  return std::string(text.substr(open + 1, close - open - 1));
}

std::string located(const Finding& finding) {
  // A finding about a resource names it in its message; its file is then only the input document.
  if (!finding.resource.empty() && !finding.line) return finding.message;
  std::string where = finding.file;
  if (finding.line) where += ":" + std::to_string(*finding.line);
  return where.empty() ? finding.message : where + ": " + finding.message;
}

Json finding_json(const Finding& finding) {
  Json out = {{"rule_id", finding.rule_id}, {"severity", finding.severity}, {"message", finding.message}};
  if (!finding.resource.empty()) out["resource"] = finding.resource;
  if (!finding.file.empty()) out["file"] = finding.file;
  if (finding.line) out["line"] = *finding.line;
  // The suppression reason itself is written, not a flag.
  if (finding.suppressed) out["suppressed"] = *finding.suppressed;
  return out;
}

// With `suppressed` true only findings with a reason are listed; with false only those without.
Json findings_json(const std::vector<Finding>& findings, bool suppressed) {
  Json list = Json::array();
  for (const Finding& finding : findings)
    if (finding.suppressed.has_value() == suppressed) list.push_back(finding_json(finding));
  return list;
}

}  // namespace orvane::progress
