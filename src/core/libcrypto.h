#pragma once
/// OpenSSL's libcrypto, loaded when the first digest needs it rather than at start-up.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "core/shared_library.h"

namespace orvane {

// clang-format off
#define ORVANE_LIBCRYPTO_FUNCTIONS(X) \
  X(OpenSSL_version) \
  X(EVP_sha256) \
  X(EVP_md5) \
  X(EVP_Digest) \
  X(HMAC) \
  X(EVP_EncodeBlock)
// clang-format on

/// The libcrypto functions the suite calls, one slot per function under its own name.
struct LibcryptoFunctions {
  ORVANE_LIBCRYPTO_FUNCTIONS(ORVANE_LIBRARY_SLOT)
};

/// libcrypto itself, opened on first use (for checks that report whether it can be loaded).
SharedLibrary& libcrypto_library();

/// libcrypto's functions, the library opened on the first call. Throws Error naming libcrypto when
/// it cannot be loaded.
const LibcryptoFunctions& libcrypto();

}  // namespace orvane
