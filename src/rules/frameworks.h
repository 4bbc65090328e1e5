#pragma once
/// Framework views of rule findings: pass, fail or not checked per requirement.
#include <string>
#include <vector>

#include "rules/rule.h"

namespace orvane::rules {

/// One requirement of a framework and what the findings say of it.
struct RequirementResult {
  std::string id;                  ///< "1.10", "CC6.1", "S3.8"
  std::string title;               ///< the requirement's title (CIS); the ids of its rules otherwise
  bool automated = true;           ///< false: the benchmark itself calls it a manual check
  std::vector<std::string> rules;  ///< ids of the rules mapped to it
  /// "pass" (every finding passed, at least one), "fail" (a finding failed), "not_checked"
  /// (no finding judged it: no rule, no records of the type, or attributes not recorded).
  std::string status;
  std::size_t failed = 0, passed = 0, not_checked = 0;
};

/// The framework names `--framework` takes: "cis-3.0", "soc2", "fsbp".
const std::vector<std::string>& framework_names();

/// Every requirement of `framework` in its own order (CIS: all 62 requirements of v3.0;
/// SOC 2 and FSBP: the ones the rules map to), judged from `findings`. Throws UsageError for
/// an unknown framework.
std::vector<RequirementResult> framework_view(const std::string& framework,
                                              const std::vector<Finding>& findings);

}  // namespace orvane::rules
