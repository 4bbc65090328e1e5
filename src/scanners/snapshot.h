#pragma once
/// The scan document: the resources one scan found, with when and what it covered, and its
/// JSON and YAML files.
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/time.h"
#include "scanners/cloud_resource.h"

namespace orvane::scanners {

/// The scan document.
struct InfrastructureSnapshot {
  std::string scan_id;
  CloudProvider provider = CloudProvider::HEROKU;
  TimePoint scan_timestamp{};
  std::vector<CloudResource> resources;  ///< in discovery order
  Json metadata = Json::object();
  Json scan_scope = Json::object();  ///< what the scan was asked to cover

  Json to_dict() const;
  /// scan_id, provider, scan_timestamp and resources are required.
  static InfrastructureSnapshot from_dict(const Json& map);
  /// The JSON document text (two-space indentation, ASCII escapes, no final newline).
  std::string to_json() const;

  bool operator==(const InfrastructureSnapshot& other) const;
};

/// Whether `path` names a YAML document (".yaml" or ".yml"); anything else is JSON.
bool is_yaml_path(const std::filesystem::path& path);
/// Reads a JSON or YAML document chosen by the file name; throws Error naming the file.
Json read_document(const std::filesystem::path& path);
/// Reads a scan document (JSON or YAML by file name); throws Error naming the file and the problem.
InfrastructureSnapshot read_snapshot(const std::filesystem::path& path);
/// Writes a snapshot as its JSON text, or as block YAML with sorted keys when `yaml`, creating
/// missing parent directories.
void write_snapshot(const std::filesystem::path& path, const InfrastructureSnapshot& snapshot, bool yaml);

/// A scanner of one source platform.
class BaseScanner {
 public:
  BaseScanner(CloudProvider provider, Json credentials)
      : provider_(provider), credentials_(std::move(credentials)) {}
  virtual ~BaseScanner() = default;

  /// Reads what `scope` names (regions, services, an app name, ...) into a snapshot.
  virtual InfrastructureSnapshot scan_infrastructure(const Json& scope) = 0;
  /// True when the credentials are valid and carry the needed permissions; never throws.
  virtual bool validate_credentials() = 0;

  CloudProvider provider() const { return provider_; }

 protected:
  const Json& credentials() const { return credentials_; }

 private:
  CloudProvider provider_;
  Json credentials_;
};

}  // namespace orvane::scanners
