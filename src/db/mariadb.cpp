/*
 * Opens MariaDB Connector/C once, on its first use, and fills its function table from it;
 * function-local statics keep later calls from reopening the library.
 */
#include "db/mariadb.h"

#include "core/library_files.h"

namespace orvane::db {

SharedLibrary& mariadb_library() {
  static SharedLibrary library("libmariadb", library_files::kLibmariadb);
  return library;
}

const MariadbFunctions& mariadb() {
  static const MariadbFunctions functions = [] {
    SharedLibrary& library = mariadb_library();
    MariadbFunctions table;
    ORVANE_MARIADB_FUNCTIONS(ORVANE_LIBRARY_BIND)
    return table;
  }();
  return functions;
}

}  // namespace orvane::db
