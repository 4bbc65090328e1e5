#include "core/libcrypto.h"

namespace orvane {

SharedLibrary& libcrypto_library() {
  static SharedLibrary library("libcrypto", "libcrypto.so.3");
  return library;
}

const LibcryptoFunctions& libcrypto() {
  static const LibcryptoFunctions functions = [] {
    SharedLibrary& library = libcrypto_library();
    LibcryptoFunctions table;
    ORVANE_LIBCRYPTO_FUNCTIONS(ORVANE_LIBRARY_BIND)
    return table;
  }();
  return functions;
}

}  // namespace orvane
