#pragma once
/// What every fuzz target shares: the input as text, and a check that aborts with a message, so
/// libFuzzer (and the corpus replay) report a broken property as a crash with its reason.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvane::fuzz {

inline std::string text_of(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

[[noreturn]] inline void broken(const char* property, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz property broken: %s\n%s\n", property, detail.c_str());
  std::abort();
}

inline void require(bool holds, const char* property, const std::string& detail = {}) {
  if (!holds) broken(property, detail);
}

}  // namespace orvane::fuzz
