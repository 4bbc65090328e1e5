#include "doctor/runner.h"

#include <ostream>

#include "core/text.h"
#include "term/panel.h"
#include "term/style.h"

namespace orvane::doctor {

std::string get_version() { return "0.3.0"; }

std::string status_mark(CheckStatus status) {
  switch (status) {
    case CheckStatus::pass:
      return term::styled("✓", "green");
    case CheckStatus::warn:
      return term::styled("⚠", "yellow");
    case CheckStatus::fail:
      return term::styled("✗", "red");
  }
  return "?";
}

int print_section(std::ostream& out, const std::string& title, const std::vector<CheckResult>& results,
                  bool verbose) {
  out << "\n" << term::styled("[" + title + "]", "bold") << "\n";
  int failures = 0;
  for (const CheckResult& result : results) {
    out << "  " << status_mark(result.status) << " " << result.name << ": " << result.message << "\n";
    if (verbose && !result.details.empty())
      for (const std::string& line : text::split(result.details, '\n'))
        out << term::styled("      " + line, "dim") << "\n";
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
    return {name, CheckStatus::fail, "Check failed", e.what()};
  }
}

int run_doctor(const DoctorOptions& options, std::ostream& out) {
  out << term::Panel(term::styled("Orvane Suite", "bold blue") + " v" + get_version()).render(0);
  int total = print_section(
      out, "Installation",
      {guarded("C++ runtime", check_runtime_version), guarded("Core dependencies", check_core_dependencies),
       guarded("CLI entry points", [&] { return check_cli_entry_points(options.tools); }),
       guarded("Terraform", check_terraform), guarded("AWS CLI", check_aws_cli)},
      options.verbose);
  std::vector<CheckResult> tools;
  for (const ToolAvailability& tool : options.tools)
    tools.push_back(guarded(tool.name.c_str(),
                            [&] { return check_tool_availability(tool.name, tool.id, options.tools); }));
  total += print_section(out, "Tools", tools, options.verbose);
  const bool aws = options.check_aws || options.check_all;
  const bool heroku = options.check_heroku || options.check_all;
  if (aws || heroku) {
    std::vector<CheckResult> results;
    if (aws) results.push_back(guarded("AWS credentials", check_aws_credentials));
    if (heroku) results.push_back(guarded("Heroku credentials", check_heroku_credentials));
    total += print_section(out, "Connectivity", results, options.verbose);
  }
  out << "\n";
  if (total == 0) {
    out << term::styled("All systems operational.", "bold green") << "\n";
    return 0;
  }
  out << term::styled(std::to_string(total) + " issue(s) detected.", "bold red")
      << " Review failures above.\n";
  return 1;
}

}  // namespace orvane::doctor
