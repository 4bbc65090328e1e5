#pragma once
/// "Did you mean …" for mistyped command and option names.
#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orvane::cli {

/// The candidate closest to `word` by edit distance, when it is close enough to be a typo (one
/// edit for names up to 2 characters, two up to 8, three beyond), else the one candidate that
/// `word` begins.
std::optional<std::string> nearest_name(const std::string& word, const std::vector<std::string>& candidates);

/// The hint for arguments the parser did not expect, from the deepest command the user reached:
/// "Did you mean 'orvane verify'?" for a command, "Did you mean '--region'?" for an option;
/// empty when nothing is close.
std::string suggestion_for(const CLI::App& suite, const std::vector<std::string>& unexpected);

}  // namespace orvane::cli
