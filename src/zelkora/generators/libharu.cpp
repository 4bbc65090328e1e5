#include "zelkora/generators/libharu.h"

namespace orvane::zelkora {

SharedLibrary& libharu_library() {
  // The file the build found; ORVANE_LIBHARU_SONAME names another at run time.
  static SharedLibrary library("libharu", ORVANE_LIBHARU_SONAME);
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
