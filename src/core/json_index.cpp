#include "core/json_index.h"

#include <utility>
#include <vector>

namespace orvane {

void JsonObjectBuilder::set(const std::string& key, Json value) {
  // The ordered map is a vector of pairs: appending to it directly skips its linear key search.
  auto& members =
      static_cast<std::vector<std::pair<const std::string, Json>>&>(object_.get_ref<Json::object_t&>());
  const auto [it, added] = index_.emplace(key, members.size());
  if (added)
    members.emplace_back(key, std::move(value));
  else
    members[it->second].second = std::move(value);
}

Json JsonObjectBuilder::take() {
  index_.clear();
  return std::exchange(object_, Json::object());
}

JsonMemberIndex::JsonMemberIndex(const Json& object) {
  if (!object.is_object()) return;
  members_.reserve(object.size());
  for (const auto& [key, value] : object.items()) members_.emplace(key, &value);
}

const Json* JsonMemberIndex::find(std::string_view key) const {
  const auto it = members_.find(key);
  return it == members_.end() ? nullptr : it->second;
}

}  // namespace orvane
