/*
 * Reads the state folders that a run-wide fixture server leaves behind, and makes database names
 * unique across the test processes of a run.
 */
#include "service_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

#include "temp_dir.h"

namespace orvane::testing {

std::optional<std::filesystem::path> fixture_state(const char* variable) {
  const char* state = std::getenv(variable);
  // An unset or empty variable means there is no fixture. A set variable whose folder lacks the
  // port file throws.
  if (state == nullptr || *state == '\0') return std::nullopt;
  if (!std::filesystem::exists(std::filesystem::path(state) / "port"))
    throw std::runtime_error(std::string(variable) + " names " + state + ", but its server did not start");
  return std::filesystem::path(state);
}

int fixture_number(const std::filesystem::path& state, const char* name) {
  // std::stoi skips leading whitespace and stops at the first non-digit, so a trailing newline is
  // fine; text that does not start with a number throws.
  return std::stoi(read_text(state / name));
}

std::string unique_database_name(const std::string& prefix, int counter) {
  // The salt is drawn once per process and kept below 1000000, so all names from one process share
  // it, for example db_4242_517309_3.
  static const unsigned salt = std::random_device{}() % 1000000;
  return prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(salt) + "_" + std::to_string(counter);
}

}  // namespace orvane::testing
