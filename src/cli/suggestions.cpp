/*
 * Builds "Did you mean" hints for a command line the parser rejected. It follows the parsed
 * subcommands down to the deepest one reached. It then matches the first unexpected word against
 * that level's long option names or subcommand names, using an edit distance whose tolerance grows
 * with the word's length.
 */
#include "cli/suggestions.h"

#include <algorithm>

namespace orvane::cli {
namespace {

// Edits between two names, a swap of neighbours counting as one (the commonest typo).
std::size_t edit_distance(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b; e.g.
  // "dcotor" against "doctor" scores 1 through the neighbour-swap rule below.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// The command the user reached: follow the parsed commands down from the suite.
const CLI::App& deepest_command(const CLI::App& suite) {
  const CLI::App* at = &suite;
  for (;;) {
    // Only the first parsed subcommand is followed at each level.
    std::vector<const CLI::App*> chosen =
        at->get_subcommands([](const CLI::App* sub) { return sub->parsed(); });
    if (chosen.empty()) return *at;
    at = chosen.front();
  }
}

std::string path_of(const CLI::App& app) {
  std::string path;
  for (const CLI::App* at = &app; at != nullptr; at = at->get_parent())
    path = path.empty() ? at->get_name() : at->get_name() + " " + path;
  return path;
}

}  // namespace

std::optional<std::string> nearest_name(const std::string& word, const std::vector<std::string>& candidates) {
  std::optional<std::string> best;
  // Short names tolerate one slip, longer ones two or three.
  std::size_t allowed = word.size() <= 2 ? 1 : word.size() < 9 ? 2 : 3;
  // Starting one past the tolerance means only candidates within it can be chosen; on ties the
  // strict comparison keeps the earliest candidate.
  std::size_t best_distance = allowed + 1;
  std::vector<std::string> prefixed;
  for (const std::string& candidate : candidates) {
    if (candidate.rfind(word, 0) == 0) prefixed.push_back(candidate);
    std::size_t distance = edit_distance(word, candidate);
    if (distance < best_distance) {
      best_distance = distance;
      best = candidate;
    }
  }
  // A close spelling wins over a prefix, and a prefix counts only when it is unambiguous, e.g.
  // "ver" is too far from "verify" but is its only prefix match.
  if (best) return best;
  if (prefixed.size() == 1) return prefixed.front();
  return std::nullopt;
}

std::string suggestion_for(const CLI::App& suite, const std::vector<std::string>& unexpected) {
  if (unexpected.empty()) return "";
  const CLI::App& reached = deepest_command(suite);
  const std::string& word = unexpected.front();
  // For a long option any "=value" is cut off before matching, e.g. "--regoin=eu-west-1" is
  // compared as "--regoin", one swap from "--region".
  if (word.rfind("--", 0) == 0) {
    std::string name = word.substr(0, word.find('='));
    std::vector<std::string> options;
    for (const CLI::Option* option : reached.get_options())
      for (const std::string& long_name : option->get_lnames()) options.push_back("--" + long_name);
    if (auto near = nearest_name(name, options)) return "Did you mean '" + *near + "'?";
    return "";
  }
  // Short options and other dash-led words get no hint.
  if (word.rfind('-', 0) == 0) return "";
  std::vector<std::string> commands;
  for (const CLI::App* sub : reached.get_subcommands({})) commands.push_back(sub->get_name());
  if (auto near = nearest_name(word, commands))
    return "Did you mean '" + path_of(reached) + " " + *near + "'?";
  return "";
}

}  // namespace orvane::cli
