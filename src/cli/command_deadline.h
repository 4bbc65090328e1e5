#pragma once
/// The deadline of the commands that talk to network services (AWS, Heroku, the dashboard):
/// `--timeout` / `--connect-timeout` with their defaults in --help, the process deadline armed
/// when the command is parsed, and its end reported by command and step.
#include <CLI/CLI.hpp>

namespace orvane::cli {

/// Gives each such command of the finished tree that has no deadline of its own the two options.
void add_command_deadlines(CLI::App& suite);

/// The exit status of the command that ended with `code`: when its deadline cut work short, an
/// error line naming the command and the step it was on goes to stderr and the status is 1
/// (also for a command that would have ended as a success); otherwise `code`.
int deadline_outcome(int code);

}  // namespace orvane::cli
