// Mosaic plan documents: a text the reader accepts writes back as a document that reads back
// to the same plan and writes the same text; a refused text gets the suite's own error.
#include "core/error.h"
#include "fuzz_check.h"
#include "zelkora/models/mosaic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane;
  using namespace orvane::zelkora;
  MosaicPlan plan;
  try {
    plan = parse_mosaic_document(fuzz::text_of(data, size), "fuzz.yaml");
  } catch (const Error&) {
    return 0;
  } catch (const std::exception& e) {
    fuzz::broken("the plan reader throws only the suite's error type", e.what());
  }
  const std::string written = to_mosaic_document(plan);
  MosaicPlan back;
  try {
    back = parse_mosaic_document(written, "written.yaml");
  } catch (const std::exception& e) {
    fuzz::broken("written plans read back", written + "\n" + e.what());
  }
  fuzz::require(
      back.zelkorae == plan.zelkorae && back.pattern == plan.pattern && back.created_at == plan.created_at,
      "plans read back equal", written);
  fuzz::require(to_mosaic_document(back) == written, "the plan document is stable", written);
  return 0;
}
