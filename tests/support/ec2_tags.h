#pragma once
/// Tags EC2 resources that tests create, through CreateTags after the resource exists.
#include <string>
#include <utility>
#include <vector>

namespace orvane::testing {

/// Calls CreateTags on `resource_id` with `tags` ({key, value} pairs) through the raw EC2 query
/// client `raw` (anything with `call(action, params)`).
template <class RawClient>
void tag_ec2_resource(RawClient& raw, const std::string& resource_id,
                      const std::vector<std::pair<std::string, std::string>>& tags) {
  std::vector<std::pair<std::string, std::string>> params = {{"ResourceId.1", resource_id}};
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const std::string prefix = "Tag." + std::to_string(i + 1);
    params.emplace_back(prefix + ".Key", tags[i].first);
    params.emplace_back(prefix + ".Value", tags[i].second);
  }
  raw.call("CreateTags", params);
}

}  // namespace orvane::testing
