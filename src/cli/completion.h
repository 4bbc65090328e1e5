#pragma once
/// Shell completion scripts generated from the command tree, so they never drift from it.
#include <CLI/CLI.hpp>
#include <string>

namespace orvane::cli {

/// The completion script for `shell` ("bash", "zsh" or "fish"): every group, command and option
/// of `suite`, with file-name completion after options and arguments that take a path.
std::string completion_script(const CLI::App& suite, const std::string& shell);

/// Adds `completion bash|zsh|fish`, which prints the script for the finished tree.
void register_completion_command(CLI::App& suite);

}  // namespace orvane::cli
