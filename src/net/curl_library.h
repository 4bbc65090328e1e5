#pragma once
/// libcurl, loaded when the first request needs it rather than at start-up.
#include <curl/curl.h>

#include <optional>
#include <string>

#include "core/shared_library.h"

namespace orvane::net {

// clang-format off
#define ORVANE_CURL_FUNCTIONS(X) \
  X(curl_global_init) \
  X(curl_version_info) \
  X(curl_easy_init) \
  X(curl_easy_cleanup) \
  X(curl_easy_setopt) \
  X(curl_easy_perform) \
  X(curl_easy_getinfo) \
  X(curl_easy_strerror) \
  X(curl_slist_append) \
  X(curl_slist_free_all) \
  X(curl_url) \
  X(curl_url_cleanup) \
  X(curl_url_set) \
  X(curl_url_get) \
  X(curl_free)
// clang-format on

/// The libcurl functions the suite calls, one slot per function under its own name.
struct CurlFunctions {
  ORVANE_CURL_FUNCTIONS(ORVANE_LIBRARY_SLOT)
};

/// libcurl's functions, the library opened on the first call. Throws Error naming libcurl when it
/// cannot be loaded.
const CurlFunctions& curl();

/// libcurl's version, or nothing when it cannot be loaded.
std::optional<std::string> curl_version();

}  // namespace orvane::net
