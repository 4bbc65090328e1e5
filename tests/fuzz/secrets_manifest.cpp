// Secret manifests as the audit, the readiness check and the checklists read them: a manifest of
// any shape is judged or refused with the suite's own error, a judgement is the result map its
// callers read (finding lists, summary, verdict), and a JSON checklist is a JSON document.
#include <string>

#include "core/error.h"
#include "core/json.h"
#include "core/yaml.h"
#include "fuzz_check.h"
#include "secrets/engine/validator.h"
#include "secrets/reports/generator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane;
  using namespace orvane::secrets;
  // The input's length picks the framework and the checklist's provider, so that the seeds stay
  // plain manifests.
  static const char* const frameworks[] = {"soc2", "hipaa", "pci-dss", "iso27001", "gdpr"};
  static const char* const providers[] = {"aws", "gcp", "azure", "vault"};
  const std::string framework = frameworks[size % 5];
  const std::string provider = providers[size / 5 % 4];
  Json manifest;
  try {
    manifest = parse_yaml(fuzz::text_of(data, size), "fuzz.yaml");
  } catch (const Error&) {
    return 0;
  }
  if (!manifest.is_object()) return 0;
  try {
    const Json audit = SecretValidator().audit(manifest, framework);
    fuzz::require(audit.is_object() && audit.value("issues", Json()).is_array() &&
                      audit.value("warnings", Json()).is_array() &&
                      audit.value("passed", Json()).is_array() && audit.value("summary", Json()).is_object(),
                  "an audit is a result map with its finding lists and summary", audit.dump());
    const Json readiness = SecretValidator().validate_migration(manifest);
    fuzz::require(readiness.is_object() && readiness.value("ready", Json()).is_boolean() &&
                      readiness.value("issues", Json()).is_array(),
                  "a readiness check is a result map with its verdict", readiness.dump());
    const std::string checklist = ReportGenerator().generate_checklist(manifest, provider, "json");
    fuzz::require(!parse_json_or_discarded(checklist).is_discarded(), "a JSON checklist parses", checklist);
    ReportGenerator().generate_checklist(manifest, provider, "html");
  } catch (const Error&) {
    return 0;
  } catch (const std::exception& e) {
    fuzz::broken("the manifest readers throw only the suite's error type", e.what());
  }
  return 0;
}
