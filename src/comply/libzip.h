#pragma once
/// libzip, loaded when the first archive is written rather than at start-up.
#include <zip.h>

#include "core/shared_library.h"

namespace orvane::comply {

// clang-format off
#define ORVANE_LIBZIP_FUNCTIONS(X) \
  X(zip_open) \
  X(zip_close) \
  X(zip_discard) \
  X(zip_strerror) \
  X(zip_error_init_with_code) \
  X(zip_error_strerror) \
  X(zip_error_fini) \
  X(zip_dir_add) \
  X(zip_source_file) \
  X(zip_source_free) \
  X(zip_file_add) \
  X(zip_set_file_compression)
// clang-format on

/// The libzip functions the suite calls, one slot per function under its own name.
struct LibzipFunctions {
  ORVANE_LIBZIP_FUNCTIONS(ORVANE_LIBRARY_SLOT)
};

/// libzip's functions, the library opened on the first call. Throws Error naming libzip when it
/// cannot be loaded.
const LibzipFunctions& libzip();

}  // namespace orvane::comply
