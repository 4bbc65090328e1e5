#include "comply/libzip.h"

namespace orvane::comply {

const LibzipFunctions& libzip() {
  static const LibzipFunctions functions = [] {
    static SharedLibrary library("libzip", "libzip.so.4");
    LibzipFunctions table;
    ORVANE_LIBZIP_FUNCTIONS(ORVANE_LIBRARY_BIND)
    return table;
  }();
  return functions;
}

}  // namespace orvane::comply
