/*
 * Writes the suite overview to a stream and registers the `info` subcommand, whose callback prints
 * that overview to standard output. Tool rows come from the tool registry and are padded into
 * aligned columns. The telemetry block shows one of three states reported by the telemetry
 * library.
 */
#include "cli/info_command.h"

#include <iostream>

#include "cli/tool_config.h"
#include "cli/tool_registry.h"
#include "core/text.h"
#include "telemetry/track.h"

namespace orvane::cli {

void print_suite_info(std::ostream& out) {
  out << "🚀 Orvane Suite - Complete Infrastructure Management Platform\n";
  out << std::string(60, '=') << "\n";
  out << "\n📦 Available Tools:\n\n";
  for (const auto& row : tool_registry()) {
    // An installed tool always reads "✅ Installed"; otherwise the registry row supplies its own
    // icon ahead of "Available".
    std::string status = row.present() ? "✅ Installed" : row.status_icon + " Available";
    out << "  " << text::pad_right(row.tool, 15) << " " << text::pad_right(status, 15) << " - "
        << row.description << "\n";
  }
  out << "\n📡 Telemetry:\n";
  // The build check comes first, so the enabled state is asked about only when telemetry is built
  // in at all.
  if (!telemetry::telemetry_built()) {
    out << "  Status: Not installed\n";
  } else if (telemetry::telemetry_enabled()) {
    out << "  Status: Enabled (anonymous usage data)\n";
    out << "  Opt-out: Set ORVANE_TELEMETRY=false\n";
  } else {
    out << "  Status: Disabled\n";
  }
  out << "\n💡 Quick Start:\n";
  out << "  orvane doctor                        # Check system status\n";
  out << "  orvane verify scan --provider aws    # Verify infrastructure\n";
#if ORVANE_HAVE_CODIFY_ALT
  out << "  orvane codify scan aws               # Codify infrastructure\n";
#else
  // The progress-event codify group names its provider with --provider.
  out << "  orvane codify scan --provider aws    # Codify infrastructure\n";
#endif
  out << "  orvane zelkora analyze --source .    # Analyze monolith\n";
  out << "  orvane migrate-and-transform --heroku-app myapp --transform\n";
  out << "  orvane --help                        # Show all commands\n";
}

void register_info_command(CLI::App& app) {
  CLI::App* info = app.add_subcommand("info", "Show information about the Orvane Suite.");
  // The printing lambda is wrapped by telemetry::track under the names "orvane" and "info", so
  // running the command goes through that wrapper.
  info->callback(telemetry::track("orvane", "info", [] { print_suite_info(std::cout); }));
}

}  // namespace orvane::cli
