#pragma once
/// The state folder of a server that a CTest fixture started for the whole run
/// (tests/support/test_server.sh), as the helpers that attach to it read it.
#include <filesystem>
#include <optional>
#include <string>

namespace orvane::testing {

/// The folder `variable` names when it is set and not empty, else nullopt (run directly,
/// outside CTest, a test binary starts its own server). Throws std::runtime_error when the
/// folder holds no `port`: the fixture's server did not start, and starting another would hide it.
std::optional<std::filesystem::path> fixture_state(const char* variable);

/// The number in `state`/`name`.
int fixture_number(const std::filesystem::path& state, const char* name);

/// A database name no other test process of the run picks: `prefix`, the process id, a counter
/// and a random part (process ids come back over a long run).
std::string unique_database_name(const std::string& prefix, int counter);

}  // namespace orvane::testing
