/*
 * Turns a YAML suppression file into validated SuppressionEntry values, each tagged with the line
 * it starts on, and then applies them to findings. parse() checks the whole document once, and
 * entry_lines() reads it a second time only to recover item positions for error messages and
 * expiry warnings. apply() writes each match's reason into Finding::suppressed. report() reads
 * that field back, so it shows suppressed findings only when apply() ran on the same vector first.
 * apply(), expired() and report() share the same today-or-local-date rule through local_today().
 */
#include "progress/suppressions.h"

#include <yaml-cpp/yaml.h>

#include "core/error.h"
#include "core/fs.h"
#include "core/time.h"
#include "core/yaml.h"

namespace orvane::progress {
namespace {

// The caller must guarantee that s holds from + count characters; the only caller ensures this
// through its size test.
bool digits_at(std::string_view s, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// YYYY-MM-DD in shape; the calendar is not checked (expiry dates compare as text).
bool is_date_shaped(std::string_view s) {
  // The size test runs first, so each later index (up to 9) and each digits_at call stays inside
  // the string.
  return s.size() == 10 && digits_at(s, 0, 4) && s[4] == '-' && digits_at(s, 5, 2) && s[7] == '-' &&
         digits_at(s, 8, 2);
}

std::string local_today(const std::string& today) {
  // An empty argument, which is the header's default, means the local date. A caller that passes a
  // date gets the same result on every run, whatever the clock says.
  return today.empty() ? format_local(now(), "%Y-%m-%d") : today;
}

// An unset pattern matches anything. This helper also handles tool patterns, so a trailing '*'
// works for tool here as well.
bool matches(const std::optional<std::string>& pattern, const std::string& value) {
  if (!pattern) return true;
  // Compares only the characters before the '*'. For example, "s3-*" checks the first 3
  // characters, so "s3-versioning" matches and "s3" (too short) does not. A bare "*" compares zero
  // characters and matches every value, including an empty one.
  if (!pattern->empty() && pattern->back() == '*')
    return value.compare(0, pattern->size() - 1, *pattern, 0, pattern->size() - 1) == 0;
  return *pattern == value;
}

bool live(const SuppressionEntry& entry, const std::string& today) {
  // Plain text comparison works because both dates are fixed-width YYYY-MM-DD. Since the test is
  // >=, an entry is still live on its expires day itself.
  return !entry.expires || *entry.expires >= today;
}

// The line (1-based) of each item of the entry list, from the YAML node marks.
std::vector<int> entry_lines(const std::string& text) {
  std::vector<int> lines;
  try {
    YAML::Node root = YAML::Load(text);
    YAML::Node list = root.IsMap() ? root["ignore"] : root;
    if (list.IsSequence())
      for (const auto& item : list) lines.push_back(item.Mark().line + 1);
  } catch (const YAML::Exception&) {
    // parse_yaml has already judged the text; positions are a courtesy.
  }
  return lines;
}

}  // namespace

Suppressions Suppressions::load(const std::optional<std::string>& file) {
  // An explicit file that does not exist is still read and left to fs::read_file to report. Only
  // the implicit default may be missing, and in that case the result has no entries and an empty
  // source_.
  if (!file && !std::filesystem::exists(kIgnoreFileName)) return {};
  const std::string path = file.value_or(kIgnoreFileName);
  return parse(fs::read_file(path), path);
}

Suppressions Suppressions::parse(const std::string& text, const std::string& source) {
  Suppressions out;
  out.source_ = source;
  Json root;
  try {
    // Parse errors are rethrown as UsageError so that every problem in the file surfaces as one
    // error kind.
    root = parse_yaml(text, source);
  } catch (const Error& e) {
    throw UsageError(e.what());
  }
  // An empty document is valid and yields no entries.
  if (root.is_null()) return out;
  const std::vector<int> lines = entry_lines(text);
  const auto fail = [&](std::size_t index, const std::string& what) -> void {
    const int line = index < lines.size() ? lines[index] : 1;
    throw UsageError("'" + source + "' line " + std::to_string(line) + ": " + what);
  };
  if (root.is_object()) {
    if (!root.contains("ignore")) fail(lines.size(), "expected a list of entries or a mapping with 'ignore'");
    root = root["ignore"];
  }
  if (!root.is_array()) fail(0, "expected a list of entries");
  for (std::size_t i = 0; i < root.size(); ++i) {
    const Json& item = root[i];
    if (!item.is_object()) fail(i, "an entry is a mapping of tool, rule, resource, reason and expires");
    SuppressionEntry entry;
    entry.line = i < lines.size() ? lines[i] : 0;
    for (const auto& [key, value] : item.items()) {
      // A YAML number such as rule: 42 is accepted and stored as its JSON dump "42". Lists, maps,
      // booleans and nulls are rejected.
      if (!value.is_string() && !value.is_number()) fail(i, "'" + key + "' must be text");
      const std::string text_value = value.is_string() ? value.get<std::string>() : value.dump();
      if (key == "tool") {
        entry.tool = text_value;
      } else if (key == "rule" || key == "check") {
        entry.rule = text_value;
      } else if (key == "resource") {
        entry.resource = text_value;
      } else if (key == "reason") {
        entry.reason = text_value;
      } else if (key == "expires") {
        if (!is_date_shaped(text_value))
          fail(i, "'expires' must be a date YYYY-MM-DD, not '" + text_value + "'");
        entry.expires = text_value;
      } else {
        fail(i, "unknown key '" + key + "' (expected tool, rule, check, resource, reason, expires)");
      }
    }
    // These checks run after every key has been read, so missing reason or matchers are reported
    // even when the keys come in any order.
    if (entry.reason.empty()) fail(i, "every entry needs a 'reason'");
    if (!entry.tool && !entry.rule && !entry.resource)
      fail(i, "an entry needs a tool, rule or resource to match");
    out.entries_.push_back(std::move(entry));
  }
  return out;
}

void Suppressions::apply(const std::string& tool, std::vector<Finding>& findings,
                         const std::string& today) const {
  const std::string date = local_today(today);
  for (Finding& finding : findings) {
    for (const SuppressionEntry& entry : entries_) {
      // Expired entries are skipped here, so they suppress nothing. The rule test runs against
      // rule_id even when the entry has no rule, in which case matches() accepts anything.
      if (!live(entry, date) || !matches(entry.tool, tool) || !matches(entry.rule, finding.rule_id)) continue;
      // A resource pattern may match either the finding's resource id or its file, so one entry
      // can target a path.
      if (entry.resource && !matches(entry.resource, finding.resource) &&
          !matches(entry.resource, finding.file))
        continue;
      // Only the first matching live entry in file order marks a finding. Later matches are not
      // consulted, so their reasons never appear.
      finding.suppressed = entry.reason;
      break;
    }
  }
}

std::vector<std::string> Suppressions::expired(const std::string& today) const {
  const std::string date = local_today(today);
  std::vector<std::string> out;
  for (const SuppressionEntry& entry : entries_)
    if (!live(entry, date))
      out.push_back("'" + source_ + "' line " + std::to_string(entry.line) + ": entry expired on " +
                    *entry.expires + ", its findings count again (" + entry.reason + ")");
  return out;
}

void Suppressions::report(ProgressEmitter& emitter, const std::vector<Finding>& findings,
                          const std::string& today) const {
  // Expiry warnings are emitted before the suppressed-count event.
  for (const std::string& warning : expired(today)) emitter.warning("validate", warning);
  std::vector<std::string> listed;
  for (const Finding& finding : findings)
    if (finding.suppressed)
      listed.push_back(finding.rule_id + (finding.resource.empty() ? "" : " " + finding.resource) + ": " +
                       *finding.suppressed);
  if (listed.empty()) return;
  emitter.info("validate", "Suppressed " + std::to_string(listed.size()) + " findings (" + source_ + ")",
               {.children = listed});
}

}  // namespace orvane::progress
