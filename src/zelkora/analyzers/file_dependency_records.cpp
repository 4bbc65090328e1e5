/*
 * Holds per-file import records in a flat vector and renders them as the file_dependencies map,
 * either as a Json tree (to_json) or streamed straight to a JsonWriter (write). Both renderers go
 * through each_list, so each record lists all, internal and external in that order, with language
 * last. Records keep the order in which they were added or appended.
 */
#include "zelkora/analyzers/file_dependency_records.h"

namespace orvane::zelkora {
namespace {

// `all`, then the internal and the external imports, each in the order of `all`.
template <typename List>
void each_list(const PackedTexts& imports, List&& list) {
  // Each list gets a feeder that calls its item callback once per import; with marks [true, false,
  // true], internal gets items 0 and 2 and external gets item 1.
  list("all", [&](auto&& item) {
    for (const PackedTexts::Item i : imports) item(i.text);
  });
  for (const bool internal : {true, false})
    list(internal ? "internal" : "external", [&](auto&& item) {
      for (const PackedTexts::Item i : imports)
        if (i.mark == internal) item(i.text);
    });
}

}  // namespace

void FileDependencyRecords::add(std::string file, std::string language, PackedTexts imports) {
  // Drops spare capacity, since the records of a whole tree stay in memory until output.
  imports.shrink_to_fit();
  records_.push_back({std::move(file), std::move(language), std::move(imports)});
}

void FileDependencyRecords::append(FileDependencyRecords&& other) {
  records_.reserve(records_.size() + other.records_.size());
  for (Record& r : other.records_) records_.push_back(std::move(r));
  // Leaves other empty, so appending it again adds nothing.
  other.records_.clear();
}

Json FileDependencyRecords::to_json() const {
  Json out = Json::object();
  auto& members = out.get_ref<Json::object_t&>();
  // Members are appended without a lookup, which relies on the paths being distinct.
  members.reserve(records_.size());  // the paths are distinct: no search for an earlier member
  for (const Record& r : records_) {
    Json record = Json::object();
    each_list(r.imports, [&](const char* name, auto&& items) {
      Json list = Json::array();
      items([&](std::string_view text) { list.push_back(std::string(text)); });
      record[name] = std::move(list);
    });
    record["language"] = r.language;
    members.emplace_back(r.file, std::move(record));
  }
  return out;
}

void FileDependencyRecords::write(JsonWriter& out) const {
  out.begin_object();
  for (const Record& r : records_) {
    out.key(r.file);
    out.begin_object();
    each_list(r.imports, [&](const char* name, auto&& items) {
      out.key(name);
      out.begin_array();
      items([&](std::string_view text) { out.string(text); });
      out.end_array();
    });
    out.key("language");
    out.string(r.language);
    out.end_object();
  }
  out.end_object();
}

}  // namespace orvane::zelkora
