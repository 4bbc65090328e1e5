#pragma once
/// Options the suite accepts on every group and every command, wherever the user types them:
/// `-q/--quiet`, `--no-color`, and `--profile`/`--region` on the commands that reach AWS.
#include <CLI/CLI.hpp>
#include <string>

namespace orvane::cli {

/// Walks the finished command tree. Where a tool binds one of these options at one level (the
/// group or the command), the other level gets a twin that hands its value over, so the tool's
/// own binding sees it either way. Where no tool binds it, the suite's own handling applies:
/// `-q` asks every emitter for quiet output, `--no-color` turns colour off, and `--profile` /
/// `--region` set AWS_PROFILE / AWS_REGION for this process (placed ahead of the environment,
/// as the aws CLI ranks them). Without `below_suite` only the suite's own level gets them (for a
/// command line that names no group or command).
void add_shared_options(CLI::App& suite, bool below_suite = true);

/// Gives every `--output` option of the tree a check that, for the value "-", reserves standard
/// output for the command's document before the command prints anything: then every human line
/// goes to standard error and stdout holds only the document.
void route_stdout_documents(CLI::App& suite);

/// A command's path below the suite, e.g. "comply scan".
std::string command_path(const CLI::App& app);

/// Whether a command (by its path below the suite, e.g. "comply scan") calls AWS.
bool calls_aws(const std::string& command_path);

}  // namespace orvane::cli
