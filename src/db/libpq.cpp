/*
 * Opens libpq once, on its first use, and fills the function table from it; both function-local
 * statics are initialised once, even across threads.
 */
#include "db/libpq.h"

#include "core/library_files.h"

namespace orvane::db {

SharedLibrary& libpq_library() {
  static SharedLibrary library("libpq", library_files::kLibpq);
  return library;
}

const LibpqFunctions& libpq() {
  static const LibpqFunctions functions = [] {
    SharedLibrary& library = libpq_library();
    LibpqFunctions table;
    ORVANE_LIBPQ_FUNCTIONS(ORVANE_LIBRARY_BIND)
    return table;
  }();
  return functions;
}

}  // namespace orvane::db
