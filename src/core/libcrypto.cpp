/*
 * Opens libcrypto on the first call and fills the function table from the macro list, each kept in
 * a function-local static built once.
 */
#include "core/libcrypto.h"

#include "core/library_files.h"

namespace orvane {

SharedLibrary& libcrypto_library() {
  static SharedLibrary library("libcrypto", library_files::kLibcrypto);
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
