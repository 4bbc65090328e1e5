/*
 * Loads libzip once, on the first call, and fills one table of function pointers by name; every
 * later call returns that same table.
 */
#include "comply/libzip.h"

#include "core/library_files.h"

namespace orvane::comply {

const LibzipFunctions& libzip() {
  static const LibzipFunctions functions = [] {
    static SharedLibrary library("libzip", library_files::kLibzip);
    LibzipFunctions table;
    ORVANE_LIBZIP_FUNCTIONS(ORVANE_LIBRARY_BIND)
    return table;
  }();
  return functions;
}

}  // namespace orvane::comply
