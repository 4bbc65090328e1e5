#pragma once
/// The suite's tools as data: one row per tool group, in registration order. Help, `info` and the
/// stub groups all come from this table.
#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

#include "doctor/checks.h"

namespace orvane::cli {

struct ToolRow {
  std::string group;                    ///< command group name, e.g. "verify"
  std::string tool;                     ///< product name, e.g. "Lumeth"
  std::string description;              ///< shown by `info`
  std::string stub_help;                ///< help of the stub group
  std::vector<std::string> stub_lines;  ///< printed by the stub group's `info`
  std::string status_icon;              ///< icon of the "Available" status when absent
  int doctor_order;                     ///< position among doctor's tool checks
  bool library_built;                   ///< the tool's library is part of this build
  /// Registers the real group; empty when the tool is not built into this executable.
  std::function<CLI::App*(CLI::App&)> register_group;

  bool present() const { return static_cast<bool>(register_group); }
};

/// The seven tools in registration order.
const std::vector<ToolRow>& tool_registry();

/// The tools as doctor checks them: name, id (the product name in lower case) and presence, in
/// doctor's order.
std::vector<doctor::ToolAvailability> doctor_tool_table();

/// Adds the stub group of an absent tool: its help and one `info` command.
void register_stub_group(CLI::App& parent, const ToolRow& row);

}  // namespace orvane::cli
