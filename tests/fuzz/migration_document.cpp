// Migration plan documents: a plan the reader accepts writes back as JSON that reads back to an
// equal plan; a refused text gets the suite's own error.
#include "core/error.h"
#include "fuzz_check.h"
#include "migrate/models/migration_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane;
  using namespace orvane::migrate;
  MigrationPlan plan;
  try {
    plan = MigrationPlan::from_dict(parse_json(fuzz::text_of(data, size), "fuzz.json"));
  } catch (const Error&) {
    return 0;
  } catch (const std::exception& e) {
    fuzz::broken("the plan reader throws only the suite's error type", e.what());
  }
  const std::string written = plan.to_json();
  MigrationPlan back;
  try {
    back = MigrationPlan::from_dict(parse_json(written, "written.json"));
  } catch (const std::exception& e) {
    fuzz::broken("written plans read back", written + "\n" + e.what());
  }
  fuzz::require(back == plan, "plans read back equal", written);
  fuzz::require(back.to_json() == written, "the plan document is stable", written);
  return 0;
}
