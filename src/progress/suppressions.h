#pragma once
/// Suppression entries from a `.orvaneignore` file: accepted findings that stop counting, each
/// with the reason it was accepted and, optionally, the date that acceptance ends.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "progress/emitter.h"
#include "progress/findings.h"

namespace orvane::progress {

/// The file looked for in the working directory when no `--ignore-file` is given.
inline constexpr const char* kIgnoreFileName = ".orvaneignore";

/// Help text of `--ignore-file`.
inline constexpr const char* kIgnoreFileHelp =
    "Suppression file (YAML; default: .orvaneignore in the working directory when present)";

/// One entry. Each of tool, rule and resource that is set must match; `rule` and `resource`
/// ending in "*" match by prefix.
struct SuppressionEntry {
  std::optional<std::string> tool;      ///< command group: verify, codify, secrets, comply
  std::optional<std::string> rule;      ///< rule or check id
  std::optional<std::string> resource;  ///< resource id, secret name or file
  std::string reason;
  std::optional<std::string> expires;  ///< "YYYY-MM-DD": the last day the entry suppresses
  int line = 0;                        ///< where the entry starts in its file
};

class Suppressions {
 public:
  /// No entries.
  Suppressions() = default;
  /// Reads `file`, or .orvaneignore in the working directory when `file` is absent (no such file:
  /// no entries). The file is a list of entries, or a mapping whose `ignore` is one; an entry is a
  /// mapping of `tool`, `rule` (or `check`), `resource`, `reason` (required) and `expires`
  /// (YYYY-MM-DD), with at least one of tool, rule and resource. Throws UsageError
  /// "'<file>' line N: <what>" for a malformed file, naming the line.
  static Suppressions load(const std::optional<std::string>& file);
  /// Entries from YAML `text`, errors naming `source`.
  static Suppressions parse(const std::string& text, const std::string& source);

  const std::vector<SuppressionEntry>& entries() const { return entries_; }

  /// Marks each finding of `tool` that a live entry matches as suppressed (its reason). An
  /// entry whose `expires` is before `today` ("YYYY-MM-DD"; default: the local date) suppresses
  /// nothing; it is reported by expired().
  void apply(const std::string& tool, std::vector<Finding>& findings, const std::string& today = "") const;

  /// Warnings for the entries past their date: "'<file>' line N: entry expired on DATE, its
  /// findings count again (reason)".
  std::vector<std::string> expired(const std::string& today = "") const;

  /// Emits the expiry warnings, then, when any finding is suppressed, an info event counting them
  /// with "rule resource: reason" children.
  void report(ProgressEmitter& emitter, const std::vector<Finding>& findings,
              const std::string& today = "") const;

 private:
  std::string source_;
  std::vector<SuppressionEntry> entries_;
};

}  // namespace orvane::progress
