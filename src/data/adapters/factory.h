#pragma once
/// The adapter lookup by database type.
#include <memory>
#include <string>

#include "data/adapters/postgresql/adapter.h"

namespace orvane::data {

/// A new, unconnected adapter for `db_type`: "postgresql"; "mysql" fails with "MySQL adapter not
/// yet implemented", any other type with "Unknown database type: {db_type}".
std::unique_ptr<PostgreSQLAdapter> get_adapter(const std::string& db_type);

}  // namespace orvane::data
