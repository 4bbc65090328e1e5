#include "db/libpq.h"

namespace orvane::db {

SharedLibrary& libpq_library() {
  static SharedLibrary library("libpq", "libpq.so.5");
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
