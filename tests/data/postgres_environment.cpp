// One throw-away PostgreSQL cluster for every test of this binary.
#include "postgres_server.h"

namespace {
[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment(new orvane::testing::PostgresEnvironment);
}  // namespace
