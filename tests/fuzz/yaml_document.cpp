// YAML documents: the loader accepts or refuses with the suite's own error naming the source,
// and whatever it loads the emitter writes so that it loads back equal.
#include <cmath>

#include "core/error.h"
#include "core/yaml.h"
#include "fuzz_check.h"

namespace {

// NaN is the one value that is not equal to itself.
bool same(const orvane::Json& a, const orvane::Json& b) {
  if (a.is_number_float() && b.is_number_float() && std::isnan(a.get<double>()))
    return std::isnan(b.get<double>());
  if (a.type() != b.type() || a.size() != b.size()) return a == b;
  if (a.is_object()) {
    for (const auto& [key, value] : a.items()) {
      const auto it = b.find(key);
      if (it == b.end() || !same(value, *it)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane;
  const std::string text = fuzz::text_of(data, size);
  Json value;
  try {
    value = parse_yaml(text, "fuzz.yaml");
  } catch (const Error& e) {
    fuzz::require(std::string(e.what()).starts_with("'fuzz.yaml': "), "errors name the source", e.what());
    return 0;
  } catch (const std::exception& e) {
    fuzz::broken("the loader throws only the suite's error type", e.what());
  }
  const std::string written = to_yaml(value);
  Json again;
  try {
    again = parse_yaml(written, "written.yaml");
  } catch (const std::exception& e) {
    fuzz::broken("written documents load back", written + "\n" + e.what());
  }
  fuzz::require(same(again, value), "documents load back equal", written);
  return 0;
}
