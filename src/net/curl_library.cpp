/*
 * Opens libcurl lazily through function-local statics: the library object is created on first use,
 * and curl() binds every function in ORVANE_CURL_FUNCTIONS into one table on its first call.
 */
#include "net/curl_library.h"

#include "core/library_files.h"

namespace orvane::net {
namespace {

SharedLibrary& curl_library() {
  static SharedLibrary library("libcurl", library_files::kLibcurl);
  return library;
}

}  // namespace

const CurlFunctions& curl() {
  static const CurlFunctions functions = [] {
    SharedLibrary& library = curl_library();
    CurlFunctions table;
    ORVANE_CURL_FUNCTIONS(ORVANE_LIBRARY_BIND)
    return table;
  }();
  return functions;
}

std::optional<std::string> curl_version() {
  if (!curl_library().available()) return std::nullopt;
  const curl_version_info_data* info = curl().curl_version_info(CURLVERSION_NOW);
  // A version record without a version string gives an empty text, not nullopt.
  return info != nullptr && info->version != nullptr ? info->version : "";
}

}  // namespace orvane::net
