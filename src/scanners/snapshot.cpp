#include "scanners/snapshot.h"

#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "core/yaml.h"
#include "scanners/record_fields.h"

namespace orvane::scanners {

Json InfrastructureSnapshot::to_dict() const {
  Json out = Json::object();
  out["scan_id"] = scan_id;
  out["provider"] = to_string(provider);
  out["scan_timestamp"] = iso_local(scan_timestamp);
  Json list = Json::array();
  for (const auto& r : resources) list.push_back(r.to_dict());
  out["resources"] = std::move(list);
  out["metadata"] = metadata;
  out["scan_scope"] = scan_scope;
  return out;
}

InfrastructureSnapshot InfrastructureSnapshot::from_dict(const Json& map) {
  InfrastructureSnapshot s;
  s.scan_id = required_text(map, "scan_id", "scan document");
  s.provider = parse_cloud_provider(required_text(map, "provider", "scan document"));
  s.scan_timestamp = required_time(map, "scan_timestamp", "scan document");
  const Json& resources = require(map, "resources", "scan document");
  if (!resources.is_array()) throw InvalidValueError("'resources' must be a list");
  for (std::size_t i = 0; i < resources.size(); ++i) {
    try {
      s.resources.push_back(CloudResource::from_dict(resources[i]));
    } catch (const InvalidValueError& e) {
      throw InvalidValueError("resource " + std::to_string(i + 1) + ": " + e.what());
    }
  }
  s.metadata = optional_object(map, "metadata");
  s.scan_scope = optional_object(map, "scan_scope");
  return s;
}

std::string InfrastructureSnapshot::to_json() const { return to_document(to_dict()); }

bool InfrastructureSnapshot::operator==(const InfrastructureSnapshot& o) const {
  return scan_id == o.scan_id && provider == o.provider && scan_timestamp == o.scan_timestamp &&
         resources == o.resources && same_content(metadata, o.metadata) &&
         same_content(scan_scope, o.scan_scope);
}

bool is_yaml_path(const std::filesystem::path& path) {
  const std::string ext = text::lower(path.extension().string());
  return ext == ".yaml" || ext == ".yml";
}

Json read_document(const std::filesystem::path& path) {
  return is_yaml_path(path) ? read_yaml_file(path) : read_json_file(path);
}

InfrastructureSnapshot read_snapshot(const std::filesystem::path& path) {
  Json document = read_document(path);
  try {
    return InfrastructureSnapshot::from_dict(document);
  } catch (const InvalidValueError& e) {
    throw file_error(path.string(), e.what(), ErrorKind::invalid_value);
  }
}

void write_snapshot(const std::filesystem::path& path, const InfrastructureSnapshot& snapshot, bool yaml) {
  if (yaml) {
    write_yaml_file(path, snapshot.to_dict());
  } else {
    fs::write_file(path, snapshot.to_json());
  }
}

}  // namespace orvane::scanners
