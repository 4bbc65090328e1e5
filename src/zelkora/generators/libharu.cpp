/*
 * Loads libharu on first use: libharu() builds its function table once, from the library opened by
 * libharu_library(); both are function-local statics initialised once.
 */
#include "zelkora/generators/libharu.h"

#include "core/library_files.h"

namespace orvane::zelkora {

SharedLibrary& libharu_library() {
  static SharedLibrary library("libharu", library_files::kLibharu);
  return library;
}

const LibharuFunctions& libharu() {
  static const LibharuFunctions functions = [] {
    SharedLibrary& library = libharu_library();
    LibharuFunctions table;
    ORVANE_LIBHARU_FUNCTIONS(ORVANE_LIBRARY_BIND)
    return table;
  }();
  return functions;
}

}  // namespace orvane::zelkora
