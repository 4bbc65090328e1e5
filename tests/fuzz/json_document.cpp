// JSON documents: a text the reader accepts writes back in the document form and reads back
// equal; a text it refuses is refused with the suite's own error, naming the source.
#include <cmath>

#include "core/error.h"
#include "core/json.h"
#include "fuzz_check.h"

namespace {

// Numbers past the range of a double read as infinities, which the document form writes as null.
bool has_non_finite(const orvane::Json& value) {
  if (value.is_number_float()) return !std::isfinite(value.get<double>());
  if (value.is_structured()) {
    for (const auto& item : value)
      if (has_non_finite(item)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane;
  const std::string text = fuzz::text_of(data, size);
  Json value;
  try {
    value = parse_json(text, "fuzz.json");
  } catch (const Error& e) {
    fuzz::require(std::string(e.what()).starts_with("'fuzz.json': "), "errors name the source", e.what());
    return 0;
  } catch (const std::exception& e) {
    fuzz::broken("the reader throws only the suite's error type", e.what());
  }
  for (const int indent : {2, -1}) {
    const std::string written = to_document(value, indent);
    Json again;
    try {
      again = parse_json(written, "written.json");
    } catch (const std::exception& e) {
      fuzz::broken("written documents read back", written + "\n" + e.what());
    }
    fuzz::require(again == value || has_non_finite(value), "documents read back equal", written);
    fuzz::require(to_document(again, indent) == written || has_non_finite(value),
                  "the document form is stable", written);
  }
  return 0;
}
