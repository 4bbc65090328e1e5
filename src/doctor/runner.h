#pragma once
/// The doctor runner: the checks in sections, a summary line and the exit status.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/json.h"
#include "doctor/checks.h"

namespace orvane::doctor {

struct DoctorOptions {
  bool verbose = false;
  bool check_aws = false;
  bool check_heroku = false;
  bool check_all = false;  ///< turns on check_aws and check_heroku
  bool dev = false;        ///< adds the Development section: what building and testing from source needs
  /// The suite's tools in the order they are checked; the suite's tool table fills it.
  std::vector<ToolAvailability> tools;
};

/// The suite's version.
std::string get_version();

/// "✓" green, "⚠" yellow or "✗" red.
std::string status_mark(CheckStatus status);

/// Prints "[title]" and one line per result, with its details under it when it failed or with
/// `verbose`; returns the FAIL count.
int print_section(std::ostream& out, const std::string& title, const std::vector<CheckResult>& results,
                  bool verbose);

/// One titled group of check results ("Installation", "Tools", "Connectivity").
struct DoctorSection {
  std::string title;
  std::vector<CheckResult> results;
};

/// Runs the installation, tools and (when asked) connectivity checks, section by section.
std::vector<DoctorSection> collect_checks(const DoctorOptions& options);

/// The number of FAIL results over all sections.
int failure_count(const std::vector<DoctorSection>& sections);

/// {version, sections[{title, checks[{name, status, message, details?}]}], issues, healthy}.
Json doctor_document(const std::vector<DoctorSection>& sections);

/// Runs the installation, tools and (when asked) connectivity checks and prints them; returns
/// 0 when nothing failed, else 1.
int run_doctor(const DoctorOptions& options, std::ostream& out);

}  // namespace orvane::doctor
