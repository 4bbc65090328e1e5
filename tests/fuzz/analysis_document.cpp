// Analysis documents as `zelkora design` reads them: whatever JSON object a hand-edited or
// foreign analysis holds, the decomposer either builds a plan or refuses with the suite's own
// error, and the plan it builds validates and writes a document that reads back as the same plan.
#include <string>

#include "core/error.h"
#include "core/json.h"
#include "fuzz_check.h"
#include "zelkora/engine/decomposer.h"
#include "zelkora/engine/validator.h"
#include "zelkora/models/mosaic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane;
  using namespace orvane::zelkora;
  // The input's length picks the pattern and the target, so that every stage of the design is
  // reached while the seeds stay plain analysis documents.
  static const char* const patterns[] = {"domain", "data", "team", "hybrid"};
  const std::string pattern = patterns[size % 4];
  const int target = static_cast<int>(size / 4 % 8);
  Json analysis;
  try {
    analysis = parse_json(fuzz::text_of(data, size), "fuzz.json");
  } catch (const Error&) {
    return 0;
  }
  if (!analysis.is_object()) return 0;
  MosaicPlan plan;
  try {
    plan = ZelkoraDecomposer().decompose(analysis, pattern, target, 1000, 0.3);
    ZelkoraValidator().validate_mosaic(plan);
  } catch (const Error&) {
    return 0;
  } catch (const std::exception& e) {
    fuzz::broken("the designer throws only the suite's error type", e.what());
  }
  const std::string written = to_mosaic_document(plan);
  try {
    const MosaicPlan back = parse_mosaic_document(written, "written.yaml");
    fuzz::require(to_mosaic_document(back) == written, "designed plans read back the same", written);
  } catch (const std::exception& e) {
    fuzz::broken("designed plans read back", written + "\n" + e.what());
  }
  return 0;
}
