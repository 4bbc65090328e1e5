#pragma once
/// Keyed access to large JSON objects in constant time. `Json` keeps members in insertion order
/// and finds a key by walking them, so a loop that sets or looks up one member per record is
/// quadratic in the number of records; these keep an index beside the object.
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/json.h"

namespace orvane {

/// Builds an object member by member: set() behaves as `object[key] = value` (a repeated key
/// replaces the earlier value at the earlier place) in constant time.
class JsonObjectBuilder {
 public:
  void set(const std::string& key, Json value);
  /// The object built so far; the builder is empty afterwards.
  Json take();

 private:
  Json object_ = Json::object();
  std::unordered_map<std::string, std::size_t> index_;
};

/// The members of an object by key, for many look-ups in it. Holds pointers into `object`, which
/// must outlive it unchanged. Of duplicate keys (which a parsed document cannot have) the first.
class JsonMemberIndex {
 public:
  explicit JsonMemberIndex(const Json& object);
  /// The member named `key`, or nullptr.
  const Json* find(std::string_view key) const;

 private:
  std::unordered_map<std::string_view, const Json*> members_;
};

}  // namespace orvane
