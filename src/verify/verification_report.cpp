/*
 * Builds the report that `verify scan` writes and the per-type tally it announces. scanned_type
 * decides each record's type, type_summary counts records by that type, and build_report copies
 * the records into the report map together with their count.
 */
#include "verify/verification_report.h"

#include <algorithm>

#include "verify/records.h"

namespace orvane::verify {

std::string scanned_type(const Json& resource) {
  if (resource.is_object()) {
    for (const char* key : {"type", "resource_type", "service_type"}) {
      const auto it = resource.find(key);
      // The first key that is present with a non-null value wins, so a null `type` falls through
      // to `resource_type`.
      if (it != resource.end() && !it->is_null()) return text_form(*it);
    }
  }
  return "unknown";
}

std::vector<std::string> type_summary(const Json& resources) {
  // A vector rather than a map keeps the types in the order they were first seen, which the stable
  // sort below relies on to order ties.
  std::vector<std::pair<std::string, std::size_t>> counts;
  if (resources.is_array()) {
    for (const auto& resource : resources) {
      const std::string type = scanned_type(resource);
      auto it =
          std::find_if(counts.begin(), counts.end(), [&](const auto& entry) { return entry.first == type; });
      if (it == counts.end()) {
        counts.emplace_back(type, 1);
      } else {
        ++it->second;
      }
    }
  }
  // Sorted by count, largest first, with equal counts kept in first-seen order: records of types
  // a, b, a, c give a: 2, then b: 1, then c: 1.
  std::stable_sort(counts.begin(), counts.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < counts.size() && i < 5; ++i)
    lines.push_back(counts[i].first + ": " + std::to_string(counts[i].second));
  // With seven distinct types this gives five lines followed by "... and 2 more types".
  if (counts.size() > 5) lines.push_back("... and " + std::to_string(counts.size() - 5) + " more types");
  return lines;
}

Json build_report(const std::string& provider, const std::string& region, const Json& resources) {
  Json list = Json::array();
  if (resources.is_array()) {
    for (const auto& resource : resources)
      list.push_back(resource.is_object() ? resource : Json(text_form(resource)));
  }
  // Counted before the list is moved into the report; a `resources` value that is not a list gives
  // an empty list and 0.
  const std::size_t count = list.size();
  return Json{{"provider", provider},
              {"region", region},
              {"tool", "verify"},
              {"resources", std::move(list)},
              {"summary", {{"resources_scanned", count}}}};
}

}  // namespace orvane::verify
