#include "aws/shared_config.h"

#include <cstdlib>
#include <sstream>

#include "core/input_limit.h"

namespace orvane::aws {

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::filesystem::path expand_home(const std::string& path) {
  if (path == "~" || path.rfind("~/", 0) == 0) return env("HOME") + path.substr(1);
  return path;
}

// A missing file is no settings; anything else is read as a document, so a FIFO or a device
// is refused instead of blocking the command, and a huge file is refused by its size.
std::string read_if_present(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return "";
  return fs::read_file(path, fs::document_limit);
}

}  // namespace

std::map<std::string, ProfileSettings> parse_ini(const std::string& text) {
  std::map<std::string, ProfileSettings> sections;
  ProfileSettings* current = nullptr;
  std::istringstream in(text);
  std::string raw;
  while (std::getline(in, raw)) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string line = trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      current = &sections[trim(line.substr(1, line.size() - 2))];
      continue;
    }
    // Indented lines belong to a nested block such as "s3 =" and are not profile settings.
    if (raw[0] == ' ' || raw[0] == '\t' || !current) continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    (*current)[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
  }
  return sections;
}

std::filesystem::path shared_credentials_path() {
  std::string path = env("AWS_SHARED_CREDENTIALS_FILE");
  return expand_home(path.empty() ? "~/.aws/credentials" : path);
}

std::filesystem::path config_path() {
  std::string path = env("AWS_CONFIG_FILE");
  return expand_home(path.empty() ? "~/.aws/config" : path);
}

std::string profile_name(const std::string& explicit_profile) {
  if (!explicit_profile.empty()) return explicit_profile;
  if (std::string p = env("AWS_PROFILE"); !p.empty()) return p;
  if (std::string p = env("AWS_DEFAULT_PROFILE"); !p.empty()) return p;
  return "default";
}

ProfileFiles load_profile(const std::string& name) {
  ProfileFiles files;
  auto credentials = parse_ini(read_if_present(shared_credentials_path()));
  if (auto it = credentials.find(name); it != credentials.end()) files.credentials = it->second;
  auto config = parse_ini(read_if_present(config_path()));
  // In the config file a named profile is "[profile name]"; the default one may be "[default]".
  if (auto it = config.find("profile " + name); it != config.end()) {
    files.config = it->second;
  } else if (name == "default") {
    if (auto d = config.find("default"); d != config.end()) files.config = d->second;
  }
  return files;
}

std::string resolve_region(const std::string& explicit_region, const std::string& explicit_profile) {
  if (!explicit_region.empty()) return explicit_region;
  if (std::string r = env("AWS_REGION"); !r.empty()) return r;
  if (std::string r = env("AWS_DEFAULT_REGION"); !r.empty()) return r;
  ProfileFiles profile = load_profile(profile_name(explicit_profile));
  if (profile.config) {
    if (auto it = profile.config->find("region"); it != profile.config->end() && !it->second.empty()) {
      return it->second;
    }
  }
  return "us-east-1";
}

}  // namespace orvane::aws
