/*
 * Runs the doctor's checks in titled sections and turns the results into terminal text or a JSON
 * document. collect_checks runs each check once, wrapping most of them in guarded so that an
 * exception becomes a FAIL result. run_doctor prints a banner, then each section through
 * print_section, which counts the failures, and ends with a summary line that decides the exit
 * status. doctor_document serialises the same sections and gets its issue total from
 * failure_count, so both paths count FAIL only and never WARN.
 */
#include "doctor/runner.h"

#include <ostream>

#include "core/text.h"
#include "core/version.h"
#include "doctor/dev_tools.h"
#include "term/panel.h"
#include "term/style.h"

namespace orvane::doctor {

std::string get_version() { return kVersion; }

std::string status_mark(CheckStatus status) {
  switch (status) {
    case CheckStatus::pass:
      return term::styled("✓", "green");
    case CheckStatus::warn:
      return term::styled("⚠", "yellow");
    case CheckStatus::fail:
      return term::styled("✗", "red");
  }
  // Reached only for a value outside the three enumerators, because the switch returns for each of
  // them.
  return "?";
}

int print_section(std::ostream& out, const std::string& title, const std::vector<CheckResult>& results,
                  bool verbose) {
  out << "\n" << term::styled("[" + title + "]", "bold") << "\n";
  int failures = 0;
  for (const CheckResult& result : results) {
    out << "  " << status_mark(result.status) << " " << result.name << ": " << result.message << "\n";
    // A failure's details say how to fix it, so they are shown without -v too.
    if ((verbose || result.status == CheckStatus::fail) && !result.details.empty())
      for (const std::string& line : text::split(result.details, '\n'))
        out << term::styled("      " + line, "dim") << "\n";
    // Only FAIL is counted, so a WARN is printed but never changes the exit status.
    if (result.status == CheckStatus::fail) ++failures;
  }
  return failures;
}

// A check reports what it finds and never throws; should one fail anyway, that is its result and
// the other checks still run.
template <class Check>
CheckResult guarded(const char* name, Check check) {
  try {
    return check();
  } catch (const std::exception& e) {
    // The exception text goes into details, which print_section shows even without -v because the
    // status is FAIL.
    return {name, CheckStatus::fail, "Check failed", e.what()};
  }
}

std::vector<DoctorSection> collect_checks(const DoctorOptions& options) {
  std::vector<DoctorSection> sections;
  sections.push_back(
      {"Installation",
       {guarded("C++ runtime", check_runtime_version), guarded("Core dependencies", check_core_dependencies),
        guarded("CLI entry points", [&] { return check_cli_entry_points(options.tools); }),
        guarded("Terraform", check_terraform), guarded("AWS CLI", check_aws_cli)}});
  std::vector<CheckResult> tools;
  // Each tool gets its own guarded check under its own name, so one tool that throws does not hide
  // the others. The results keep the order of options.tools.
  for (const ToolAvailability& tool : options.tools)
    tools.push_back(guarded(tool.name.c_str(),
                            [&] { return check_tool_availability(tool.name, tool.id, options.tools); }));
  sections.push_back({"Tools", std::move(tools)});
  const bool aws = options.check_aws || options.check_all;
  const bool heroku = options.check_heroku || options.check_all;
  if (aws || heroku) {
    std::vector<CheckResult> results;
    if (aws) results.push_back(guarded("AWS credentials", check_aws_credentials));
    if (heroku) results.push_back(guarded("Heroku credentials", check_heroku_credentials));
    sections.push_back({"Connectivity", std::move(results)});
  }
  if (options.dev) sections.push_back({"Development", check_dev_tools()});
  return sections;
}

int failure_count(const std::vector<DoctorSection>& sections) {
  int total = 0;
  for (const DoctorSection& section : sections)
    for (const CheckResult& result : section.results)
      if (result.status == CheckStatus::fail) ++total;
  return total;
}

Json doctor_document(const std::vector<DoctorSection>& sections) {
  Json list = Json::array();
  for (const DoctorSection& section : sections) {
    Json checks = Json::array();
    for (const CheckResult& result : section.results) {
      Json check = {{"name", result.name}, {"status", to_string(result.status)}, {"message", result.message}};
      // details is left out of the check object when it is empty, rather than written as an empty
      // string.
      if (!result.details.empty()) check["details"] = result.details;
      checks.push_back(std::move(check));
    }
    list.push_back({{"title", section.title}, {"checks", std::move(checks)}});
  }
  // healthy is true exactly when no result in any section is FAIL, so warnings alone still leave
  // it true.
  const int issues = failure_count(sections);
  return {{"version", get_version()},
          {"sections", std::move(list)},
          {"issues", issues},
          {"healthy", issues == 0}};
}

int run_doctor(const DoctorOptions& options, std::ostream& out) {
  out << term::Panel(term::styled("Orvane Suite", "bold blue") + " v" + get_version()).render(0);
  const std::vector<DoctorSection> sections = collect_checks(options);
  int total = 0;
  for (const DoctorSection& section : sections)
    total += print_section(out, section.title, section.results, options.verbose);
  out << "\n";
  if (total == 0) {
    out << term::styled("All systems operational.", "bold green") << "\n";
    return 0;
  }
  out << term::styled(std::to_string(total) + " issue(s) detected.", "bold red")
      << " Review failures above.\n";
  // Any number of failures gives exit status 1. For example, 3 failures print "3 issue(s)
  // detected." and return 1.
  return 1;
}

}  // namespace orvane::doctor
