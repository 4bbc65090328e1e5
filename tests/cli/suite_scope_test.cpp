// A command line builds only the part of the tree it names, and every help page reads exactly as
// it does in the whole tree.
#include <gtest/gtest.h>

#include "cli/suite.h"

namespace orvane::cli {
namespace {

using Words = std::vector<std::string>;

// Builds a C-style argv of 'orvane' followed by the words. The char pointers point into line,
// which lives until scope_of returns.
SuiteScope scope_for(const Words& words) {
  std::vector<std::string> line = {"orvane"};
  line.insert(line.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : line) argv.push_back(word.data());
  return scope_of(static_cast<int>(argv.size()), argv.data());
}

// The help page `orvane <words> --help` prints from `tree`.
std::string help_page(CLI::App& tree, Words words) {
  // CLI11's vector overload of parse takes the arguments in reverse order without the program
  // name, so rend() - 1 leaves out 'orvane'. --help makes parse throw CallForHelp, and help() then
  // gives the page of the subcommand the parse reached.
  words.insert(words.begin(), "orvane");
  words.push_back("--help");
  std::vector<std::string> reversed(words.rbegin(), words.rend() - 1);
  try {
    tree.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return tree.help();
  }
  // Reached only if parse returns without asking for help.
  ADD_FAILURE() << "no help page";
  return "";
}

// Depth-first walk that appends every subcommand path, each parent before its children. The empty
// filter given to get_subcommands selects all of them.
void collect_paths(const CLI::App& app, Words prefix, std::vector<Words>& paths) {
  for (const CLI::App* sub : app.get_subcommands({})) {
    Words path = prefix;
    path.push_back(sub->get_name());
    paths.push_back(path);
    collect_paths(*sub, path, paths);
  }
}

TEST(SuiteScope, FirstWordChoosesTheEntry) {
  struct Case {
    Words words;
    std::string entry;
    bool suite_only;
  };
  // entry names the first word only when it is a known name and the run asks for nothing spanning
  // the tree. A completion script, words after --, and a misspelt word all leave entry empty.
  // suite_only holds only when no word names anything.
  const std::vector<Case> cases = {
      {{"--help"}, "", true},
      {{}, "", true},
      {{"-q", "--no-color"}, "", true},
      {{"data", "migrate", "--help"}, "data", false},
      {{"-q", "sync", "status"}, "sync", false},
      {{"migrate-and-transform", "--help"}, "migrate-and-transform", false},
      // The script covers the whole tree; a misspelt entry is matched against all of them.
      {{"completion", "bash"}, "", false},
      {{"completion", "--help"}, "completion", false},
      {{"completion", "--", "--help"}, "", false},
      {{"dta", "migrate"}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.empty() ? "(none)" : c.words.front());
    const SuiteScope scope = scope_for(c.words);
    EXPECT_EQ(scope.entry, c.entry);
    EXPECT_EQ(scope.suite_only, c.suite_only);
  }
}

TEST(SuiteScope, EveryHelpPageMatchesTheWholeTree) {
  // Starts with the empty path so the top-level page is compared too.
  std::vector<Words> paths = {{}};
  collect_paths(*build_suite(), {}, paths);
  // Fails if the walk finds too few pages to make the comparison meaningful.
  ASSERT_GT(paths.size(), 40u);
  for (const Words& path : paths) {
    std::string name = "orvane";
    for (const std::string& word : path) name += " " + word;
    SCOPED_TRACE(name);
    auto whole = build_suite();
    Words line = path;
    line.push_back("--help");
    // The scoped tree is built from the same words the help run will parse.
    auto scoped = build_suite(scope_for(line));
    if (!path.empty()) {
      EXPECT_EQ(scoped->get_subcommands({}).size(), 1u) << "only the named entry";
    }
    const std::string expected = help_page(*whole, path);
    EXPECT_NE(expected.find("Usage: " + name), std::string::npos) << expected;
    EXPECT_EQ(help_page(*scoped, path), expected);
  }
}

}  // namespace
}  // namespace orvane::cli
