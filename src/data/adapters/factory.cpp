/*
 * Maps a database type name to a new, unconnected PostgreSQL adapter, and throws Error for every
 * other name.
 */
#include "data/adapters/factory.h"

#include "core/error.h"

namespace orvane::data {

std::unique_ptr<PostgreSQLAdapter> get_adapter(const std::string& db_type) {
  if (db_type == "postgresql") return std::make_unique<PostgreSQLAdapter>();
  if (db_type == "mysql") throw Error("MySQL adapter not yet implemented");
  // Only unknown names are tagged ErrorKind::usage; the MySQL failure above passes no kind.
  throw Error("Unknown database type: " + db_type, ErrorKind::usage);
}

}  // namespace orvane::data
