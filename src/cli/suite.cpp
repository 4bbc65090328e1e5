/*
 * Builds the suite's command tree and runs one command line through it. run_suite first rewrites
 * spelled-out words, then scope_of picks the one entry the line names so build_suite adds only
 * that part of the tree. run_command_tree parses, which in CLI11 also runs the chosen command's
 * callback, and turns every outcome into an exit status. suite_entries is the single ordered list
 * that both scope_of and build_suite read, so an entry must be in it to be found or built.
 */
#include "cli/suite.h"

#include <iostream>
#include <sstream>

#include "cli/choices.h"
#include "cli/command_deadline.h"
#include "cli/completion.h"
#include "cli/doctor_commands.h"
#include "cli/info_command.h"
#include "cli/migrate_and_transform.h"
#include "cli/shared_options.h"
#include "cli/suggestions.h"
#include "cli/sync_commands.h"
#include "cli/tool_config.h"
#include "cli/tool_registry.h"
#include "core/error.h"
#include "core/version.h"
#if ORVANE_HAVE_TELEMETRY
#include "telemetry/crash_handler.h"
#endif

namespace orvane::cli {
namespace {

constexpr const char* kSuiteHelp =
    "Orvane Suite - Complete Infrastructure Management Platform\n"
    "\n"
    "One command line for infrastructure verification, migration, codification, compliance,\n"
    "data migration, secret management and microservices transformation.\n"
    "\n"
    "Available tools:\n"
    "  • verify    - Infrastructure verification (Lumeth)\n"
    "  • codify    - Infrastructure as Code generation (Pellory)\n"
    "  • migrate   - Cloud-to-cloud migration (Brenvale)\n"
    "  • comply    - Compliance automation (Kestrin)\n"
    "  • data      - Database migration (Galdrin)\n"
    "  • secrets   - Secret management (Umbrix)\n"
    "  • zelkora   - Monolith to microservices transformation (Zelkora) [NEW]\n"
    "\n"
    "Get started:\n"
    "  orvane --help            Show this help message\n"
    "  orvane doctor            Check system status and installation\n"
    "  orvane verify --help     Learn about Lumeth\n"
    "  orvane zelkora --help    Learn about Zelkora (microservices)\n";

// Command lists show each command's first line only; the full text is on its own --help page.
class SuiteFormatter : public CLI::Formatter {
 public:
  std::string make_subcommand(const CLI::App* sub) const override {
    std::stringstream out;
    const std::string& description = sub->get_description();
    // For a one-line description find returns npos, and substr up to npos keeps the whole text.
    CLI::detail::format_help(out, sub->get_display_name(true), description.substr(0, description.find('\n')),
                             column_width_);
    return out.str();
  }
};

// A group invoked without one of its commands shows its help, as command groups do.
const CLI::App* group_without_command(const CLI::App& app) {
  // get_subcommands() with no filter lists only the subcommands parsed on this line, so the loop
  // descends into the first one and returns on its first pass.
  for (const CLI::App* sub : app.get_subcommands()) return group_without_command(*sub);
  // An empty filter lists every registered subcommand. A leaf needs no help, but a parent with no
  // parsed child is a group left without its command; `orvane` alone returns the suite itself.
  if (app.get_subcommands({}).empty()) return nullptr;
  return &app;
}

// The suite's entries in registration order.
struct Entry {
  std::string name;
  std::function<void(CLI::App&)> add;
};

std::vector<Entry> suite_entries() {
  // This order is the order in which commands are registered: doctor and sync first, then the
  // tools, then migrate-and-transform, info and completion.
  std::vector<Entry> entries = {{"doctor", register_doctor_command}, {"sync", register_sync_commands}};
  for (const ToolRow& row : tool_registry()) {
    // Capturing row by reference is valid because tool_registry returns a function-local static
    // table that lives until the program ends.
    entries.push_back({row.group, [&row](CLI::App& app) {
                         // A tool built without its command line still gets a stub group of its
                         // name, so the name parses and is listed.
                         if (row.present()) {
                           row.register_group(app);
                         } else {
                           register_stub_group(app, row);
                         }
                       }});
  }
  entries.push_back({"migrate-and-transform", register_migrate_and_transform});
  entries.push_back({"info", register_info_command});
  entries.push_back({"completion", register_completion_command});
  return entries;
}

// Whether a help flag follows position `from` (and comes before a "--", after which words are
// operands).
bool asks_for_help(int argc, char** argv, int from) {
  // Example: for `orvane completion bash --help` the search starts at index 2 and finds --help;
  // with `completion -- --help` the -- ends it first.
  for (int i = from; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") return false;
    if (word == "--help" || word == "-h") return true;
  }
  return false;
}

}  // namespace

SuiteScope scope_of(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // The suite's own options are flags, so the first other word is the entry.
    if (word.rfind('-', 0) == 0) continue;
    // The script covers the whole tree; its help page needs only the command itself.
    if (word == "completion")
      return asks_for_help(argc, argv, i + 1) ? SuiteScope{word, false} : SuiteScope{};
    // Only names are compared here; no group is registered.
    for (const Entry& entry : suite_entries())
      if (entry.name == word) return {word, false};
    // An unknown first word, such as the typo `verfy`, gets the whole tree so the hint can weigh
    // every entry name.
    return {};
  }
  // A line of flags only, such as `orvane --help`, still builds every entry so help can list them,
  // but passes false as add_shared_options' second argument.
  return {"", true};
}

std::unique_ptr<CLI::App> build_suite(const SuiteScope& scope) {
#if ORVANE_HAVE_TELEMETRY
  telemetry::install_exception_handler("orvane");
#endif
  auto app = std::make_unique<CLI::App>(kSuiteHelp, "orvane");
  app->formatter(std::make_shared<SuiteFormatter>());
  app->set_version_flag("--version", std::string("Orvane Suite, version ") + kVersion);
  // With fallthrough off, an option a subcommand does not know is not matched against its parents'
  // options.
  app->fallthrough(false);

  for (const Entry& entry : suite_entries())
    if (scope.entry.empty() || entry.name == scope.entry) entry.add(*app);
  // These passes run after the entries are added, so they see the groups just built.
  add_shared_options(*app, !scope.suite_only);
  add_command_deadlines(*app);
  fold_choice_values(*app);
  route_stdout_documents(*app);
  return app;
}

std::vector<std::string> spelled_out(int argc, char** argv) {
  std::vector<std::string> words(argv, argv + argc);
  if (words.size() < 2) return words;
  // `orvane help [command...]` is `orvane [command...] --help`, `orvane version` is --version,
  // as git and the aws CLI take them.
  if (words[1] == "help") {
    // Example: `orvane help verify scan` becomes `orvane verify scan --help`; the words before the
    // flag still choose the command.
    words.erase(words.begin() + 1);
    words.push_back("--help");
  } else if (words[1] == "version" && words.size() == 2) {
    words[1] = "--version";
  }
  return words;
}

int run_suite(int argc, char** argv) {
  std::vector<std::string> words = spelled_out(argc, argv);
  std::vector<char*> args;
  // args points into the strings of words, which must outlive the parse; both live until this
  // function returns.
  for (std::string& word : words) args.push_back(word.data());
  // A trailing null keeps the argv convention; count leaves it out.
  args.push_back(nullptr);
  const int count = static_cast<int>(words.size());
  const SuiteScope scope = scope_of(count, args.data());
  return run_command_tree([&scope] { return build_suite(scope); }, count, args.data());
}

int run_command_tree(const std::function<std::unique_ptr<CLI::App>()>& build, int argc, char** argv) {
  std::unique_ptr<CLI::App> app;
  try {
    // Building inside the try means an exception while registering commands is caught below like
    // any command failure.
    app = build();
    // CLI11 runs command callbacks during parse, so exceptions thrown by a command arrive at the
    // handlers below.
    app->parse(argc, argv);
    if (const CLI::App* group = group_without_command(*app)) std::cout << group->help();
  } catch (const CLI::ExtrasError& e) {
    // ExtrasError is caught before its base ParseError so a hint can follow the message that
    // app->exit prints.
    app->exit(e);
    // remaining(true) also collects unmatched words from the subcommands, so the hint reflects
    // what was typed below the deepest command.
    if (std::string hint = suggestion_for(*app, app->remaining(true)); !hint.empty())
      std::cerr << hint << "\n";
    return static_cast<int>(ExitCode::failure);
  } catch (const CLI::ParseError& e) {
    // Help and version end with status 0; every other parse error is bad input.
    return app->exit(e) == 0 ? 0 : static_cast<int>(ExitCode::failure);
  } catch (const CommandExit& e) {
    return deadline_outcome(e.code());
  } catch (const AbortError& e) {
    std::cerr << e.what() << "\n";
    return deadline_outcome(static_cast<int>(ExitCode::failure));
  } catch (const std::exception& e) {
    std::cerr << "Error: " << e.what() << "\n";
    return deadline_outcome(static_cast<int>(ExitCode::failure));
  }
  return deadline_outcome(0);
}

}  // namespace orvane::cli
