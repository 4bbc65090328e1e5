#pragma once
/// One way to type a choice across the suite: every option whose value is one of a fixed set
/// takes it in any case and with "-" or "_" alike (`pci-dss`, `PCI_DSS`), and a mistyped value
/// gets the nearest choice ("Did you mean 'soc2'?").
#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orvane::cli {

/// The values an option accepts when one of its checks is a fixed set (CLI::IsMember), else
/// nullopt.
std::optional<std::vector<std::string>> choices_of(const CLI::Option& option);

/// The choice `value` names, compared without case and with "-" and "_" alike, else nullopt.
std::optional<std::string> matching_choice(const std::string& value, const std::vector<std::string>& choices);

/// Gives every option of `app` and its commands that has a fixed set of values the folding
/// above, run before the set's own check.
void fold_choice_values(CLI::App& app);

}  // namespace orvane::cli
