/*
 * Holds the suite's seven tools in one static table and derives from it what the command line and
 * doctor need. A row's register_group is set only when that tool's command headers are compiled
 * in, and the alternate codify commands take precedence over the plain ones. Rows without
 * register_group get a stub group from register_stub_group. doctor_tool_table places the same rows
 * by doctor_order and grades each one as having its CLI, only its library, or neither.
 */
#include "cli/tool_registry.h"

#include <iostream>

#include "cli/tool_config.h"
#include "core/text.h"
#if ORVANE_HAVE_VERIFY
#include "verify/commands.h"
#endif
#if ORVANE_HAVE_CODIFY_ALT
#include "codify/alt_commands.h"
#elif ORVANE_HAVE_CODIFY
#include "codify/commands.h"
#endif
#if ORVANE_HAVE_MIGRATE
#include "migrate/commands.h"
#endif
#if ORVANE_HAVE_COMPLY
#include "comply/commands.h"
#endif
#if ORVANE_HAVE_DATA
#include "data/commands.h"
#endif
#if ORVANE_HAVE_SECRETS
#include "secrets/commands.h"
#endif
#if ORVANE_HAVE_ZELKORA
#include "zelkora/commands.h"
#endif

namespace orvane::cli {

const std::vector<ToolRow>& tool_registry() {
  // A function-local static is built once, on the first call, and never moves, so callers may keep
  // references to its rows.
  static const std::vector<ToolRow> rows = {
      {"verify",
       "Lumeth",
       "Infrastructure verification",
       "Lumeth - Infrastructure verification tool",
       {"🔍 Lumeth - Infrastructure Verification Tool", "Status: Check installation",
        "Run 'orvane doctor' to check system status"},
       "📦",
       0,
       ORVANE_BUILT_VERIFY,
#if ORVANE_HAVE_VERIFY
       &orvane::verify::register_commands
#else
       {}
#endif
      },
      {"codify",
       "Pellory",
       "Infrastructure as Code",
       "Pellory - Infrastructure codification tool",
       {"📝 Pellory - Infrastructure as Code Tool", "Status: Check installation"},
       "📦",
       2,
       ORVANE_BUILT_CODIFY,
#if ORVANE_HAVE_CODIFY_ALT
       &orvane::codify::register_alt_commands
#elif ORVANE_HAVE_CODIFY
       &orvane::codify::register_commands
#else
       {}
#endif
      },
      {"migrate",
       "Brenvale",
       "Cloud migration",
       "Brenvale - Cloud migration tool",
       {"🚀 Brenvale - Cloud Migration Tool", "Migrates infrastructure between cloud providers"},
       "📦",
       1,
       ORVANE_BUILT_MIGRATE,
#if ORVANE_HAVE_MIGRATE
       &orvane::migrate::register_commands
#else
       {}
#endif
      },
      {"comply",
       "Kestrin",
       "Compliance automation",
       "Kestrin - Compliance automation tool",
       {"🔒 Kestrin - Compliance Automation Tool", "Automated compliance scanning and evidence collection"},
       "📦",
       3,
       ORVANE_BUILT_COMPLY,
#if ORVANE_HAVE_COMPLY
       &orvane::comply::register_commands
#else
       {}
#endif
      },
      {"data",
       "Galdrin",
       "Database migration",
       "Galdrin - Database migration tool",
       {"🗄️ Galdrin - Database Migration Tool", "Zero-downtime database migrations"},
       "📦",
       4,
       ORVANE_BUILT_DATA,
#if ORVANE_HAVE_DATA
       &orvane::data::register_commands
#else
       {}
#endif
      },
      {"secrets",
       "Umbrix",
       "Secret management",
       "Umbrix - Secret management tool",
       {"🔐 Umbrix - Secret Management Tool", "Secure secret discovery and migration"},
       "📦",
       5,
       ORVANE_BUILT_SECRETS,
#if ORVANE_HAVE_SECRETS
       &orvane::secrets::register_commands
#else
       {}
#endif
      },
      {"zelkora",
       "Zelkora",
       "Microservices transformation",
       "Zelkora - Monolith to microservices transformation",
       {"🎭 Zelkora - Monolith Transformation Tool", "Transform monoliths into microservices mosaics",
        "AI-powered service boundary detection"},
       "🎭",
       6,
       ORVANE_BUILT_ZELKORA,
#if ORVANE_HAVE_ZELKORA
       &orvane::zelkora::register_commands
#else
       {}
#endif
      },
  };
  return rows;
}

std::vector<doctor::ToolAvailability> doctor_tool_table() {
  // The vector is sized first and each row is placed by index, so doctor order can differ from
  // registration order: codify has order 2 and migrate order 1, so migrate is checked before
  // codify.
  std::vector<doctor::ToolAvailability> tools(tool_registry().size());
  for (const ToolRow& row : tool_registry()) {
    doctor::ToolPresence presence = doctor::ToolPresence::absent;
    // A set register_group counts as having the CLI even when library_built is false;
    // library_built matters only when there is no CLI.
    if (row.present()) {
      presence = doctor::ToolPresence::with_cli;
    } else if (row.library_built) {
      presence = doctor::ToolPresence::core_only;
    }
    // at() throws std::out_of_range for an order not below the row count; an order used by no row
    // leaves its slot default-constructed.
    tools.at(static_cast<std::size_t>(row.doctor_order)) = {row.tool, text::lower(row.tool), presence,
                                                            row.group};
  }
  return tools;
}

void register_stub_group(CLI::App& parent, const ToolRow& row) {
  // The stub takes the real group's name, so `info` under it works in every build.
  CLI::App* group = parent.add_subcommand(row.group, row.stub_help);
  CLI::App* info = group->add_subcommand("info", "Show " + row.tool + " information");
  // The lines are copied so the callback holds its own text.
  std::vector<std::string> lines = row.stub_lines;
  info->callback([lines] {
    for (const auto& line : lines) std::cout << line << "\n";
  });
}

}  // namespace orvane::cli
