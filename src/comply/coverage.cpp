/*
 * Turns collected evidence records into a summary document, writes it under a name no other scan
 * holds, and reads such a document back to measure each control against the catalogue.
 * build_evidence_summary produces the document that write_evidence_summary saves and
 * analyze_coverage later reads. analyze_coverage takes only `evidence_summary` and an optional
 * `not_collected` list from the document, so a summary without `not_collected` is read as fully
 * attempted.
 */
#include "comply/coverage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "core/error.h"

namespace orvane::comply {

namespace {

// The returned reference points into `entry`, so it is valid only while the summary document
// lives; the error names the entry's index.
const std::string& entry_text(const Json& entry, const char* key, std::size_t index) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_string()) {
    throw Error("evidence_summary entry " + std::to_string(index) + " has no text '" + key + "'",
                ErrorKind::parse);
  }
  return it->get_ref<const std::string&>();
}

}  // namespace

// The set removes duplicate ids and sorts them, so three records for CC6.1, CC6.1 and CC7.2 give
// evidence_collected 3 and controls_covered ["CC6.1","CC7.2"].
Json build_evidence_summary(const SummaryInput& input, const std::vector<Evidence>& records) {
  std::set<std::string> controls;
  Json entries = Json::array();
  for (const Evidence& e : records) {
    const EvidenceMetadata& m = e.metadata;
    controls.insert(m.control_id);
    entries.push_back({{"control_id", m.control_id},
                       {"evidence_type", to_string(m.evidence_type)},
                       {"s3_key", m.s3_key},
                       {"hash", m.hash.substr(0, 16)},
                       {"collected_at", iso_utc(m.collected_at)}});
  }
  // The scan id has one-second resolution, which is why write_evidence_summary must handle names
  // that are already taken.
  return {{"scan_id", "scan-" + format_utc(input.scan_time, "%Y%m%d-%H%M%S")},
          {"framework", input.framework},
          {"provider", input.provider},
          {"environment", input.environment},
          {"bucket", input.bucket},
          {"scan_timestamp", iso_utc(input.scan_time)},
          {"evidence_collected", records.size()},
          {"controls_covered", std::vector<std::string>(controls.begin(), controls.end())},
          {"evidence_summary", std::move(entries)}};
}

// Two scans in the same second get the same scan id; the second one takes the next free
// "-2", "-3", ... so neither summary replaces the other. The file is created exclusively, so
// concurrent scans cannot both pick one name. The scan id in the document follows the name.
std::filesystem::path write_evidence_summary(const std::filesystem::path& dir, Json& summary) {
  const std::string base = summary["scan_id"].get<std::string>();
  for (int n = 1;; ++n) {
    const std::string id = n == 1 ? base : base + "-" + std::to_string(n);
    const std::filesystem::path path = dir / ("evidence-summary-" + id + ".json");
    // O_EXCL makes the open fail with EEXIST when the name exists, which moves on to the next
    // suffix; any other failure throws.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) throw file_error(path.string(), std::strerror(errno));
    ::close(fd);
    // The id is changed before writing, so the saved document carries the same id as its file
    // name.
    summary["scan_id"] = id;
    write_json_file(path, summary);
    return path;
  }
}

CoverageAnalysis analyze_coverage(const Json& summary) {
  if (!summary.is_object()) throw Error("the evidence summary is not a JSON object", ErrorKind::parse);
  Json entries = Json::array();
  // A document without `evidence_summary` is read as having no evidence, not as an error.
  if (auto it = summary.find("evidence_summary"); it != summary.end()) {
    if (!it->is_array()) throw Error("'evidence_summary' is not a list", ErrorKind::parse);
    entries = *it;
  }
  // std::map keeps the controls in ascending identifier order, and the result follows that order.
  std::map<std::string, ControlCoverage> by_control;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].is_object()) {
      throw Error("evidence_summary entry " + std::to_string(i) + " is not an object", ErrorKind::parse);
    }
    const std::string& control = entry_text(entries[i], "control_id", i);
    const std::string& type = entry_text(entries[i], "evidence_type", i);
    // operator[] creates the control the first time it is seen. Repeated entries of one type each
    // add to evidence_count but appear only once in collected_types.
    ControlCoverage& c = by_control[control];
    c.control_id = control;
    ++c.evidence_count;
    c.collected_types.insert(type);
  }
  if (auto it = summary.find("not_collected"); it != summary.end() && !it->is_null()) {
    if (!it->is_array()) throw Error("'not_collected' is not a list", ErrorKind::parse);
    for (std::size_t i = 0; i < it->size(); ++i) {
      const Json& missing = (*it)[i];
      const auto id = missing.is_object() ? missing.find("control_id") : missing.end();
      if (id == missing.end() || !id->is_string())
        throw Error("not_collected entry " + std::to_string(i) + " has no text 'control_id'",
                    ErrorKind::parse);
      // A control that already has evidence ignores its not_collected entry. A control listed
      // twice keeps the reason from its first listing.
      if (by_control.count(id->get<std::string>())) continue;
      ControlCoverage& c = by_control[id->get<std::string>()];
      c.control_id = id->get<std::string>();
      const auto reason = missing.find("reason");
      c.not_collected =
          reason != missing.end() && reason->is_string() ? reason->get<std::string>() : "unknown";
    }
  }
  CoverageAnalysis analysis;
  for (auto& [id, c] : by_control) {
    // A control missing from the catalogue, or one that requires nothing, keeps the default
    // coverage of 100.
    if (const ControlRecord* control = find_control(id);
        control && !control->required_evidence_types.empty()) {
      std::size_t present = 0;
      for (EvidenceType type : control->required_evidence_types) {
        if (c.collected_types.count(to_string(type))) {
          ++present;
        } else {
          c.missing_types.push_back(to_string(type));
        }
      }
      // For example, CC6.2 requires access_keys and inactive_users; with only access_keys
      // collected, present is 1 of 2, giving 50, and missing_types is ["inactive_users"].
      c.coverage =
          static_cast<double>(present) / static_cast<double>(control->required_evidence_types.size()) * 100.0;
    }
    // This check comes after the catalogue step, so even a control that requires nothing ends at 0
    // when it was not collected.
    if (c.not_collected) c.coverage = 0;
    if (c.coverage >= 100) ++analysis.fully_covered;
    analysis.controls.push_back(std::move(c));
  }
  // For example, 3 fully covered controls out of 5 give an overall figure of 60.
  if (!analysis.controls.empty()) {
    analysis.overall =
        static_cast<double>(analysis.fully_covered) / static_cast<double>(analysis.controls.size()) * 100.0;
  }
  return analysis;
}

}  // namespace orvane::comply
