#pragma once
/// The `zelkora` command group.
#include <CLI/CLI.hpp>

namespace orvane::zelkora {

/// Adds the `zelkora` group to `parent` and returns it.
CLI::App* register_commands(CLI::App& parent);

}  // namespace orvane::zelkora
