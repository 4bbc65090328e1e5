/*
 * Resolves the dashboard API key and base URL from the environment first and the JSON object at
 * config_path() second, and writes that file back. get_api_config parses the file on every call,
 * so find_api_key and get_api_url reread it and can throw its parse error, but only when their
 * environment variable is unset or empty. The remaining helpers mask a key or URL for display, and
 * decide whether a URL may carry the key.
 */
#include "sync/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"

namespace orvane::sync {
namespace {

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  // An empty variable counts as unset, so exporting ORVANE_API_KEY= falls through to the file.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::optional<std::string> text_member(const Json& config, const char* key) {
  auto it = config.find(key);
  // A missing member, a non-string value and an empty string all read as absent.
  if (it == config.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
  return it->get<std::string>();
}

// 127.0.0.0/8 written as four decimal parts; a name such as "127.example.com" is not loopback.
bool is_loopback_ipv4(const std::string& host) {
  std::vector<std::string> parts = text::split(host, '.');
  if (parts.size() != 4 || parts[0] != "127") return false;
  for (const std::string& part : parts) {
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos)
      return false;
    if (std::stoi(part) > 255) return false;
  }
  return true;
}

}  // namespace

std::filesystem::path config_path() { return fs::orvane_home() / "config.json"; }

Json get_api_config() {
  const std::filesystem::path path = config_path();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return Json::object();
  const std::string text = fs::read_file(path);
  Json config;
  try {
    config = parse_json(text, path.string());
  } catch (const Error& e) {
    // The reader's message names the file first; here the file is named in front of it.
    std::string what = e.what();
    const std::string named = "'" + path.string() + "': ";
    // For example "'/h/.orvane/config.json': bad token" is reduced to "bad token", so the final
    // message names the path once.
    if (what.rfind(named, 0) == 0) what.erase(0, named.size());
    throw Error("Invalid config file " + path.string() + ": " + what, ErrorKind::parse);
  }
  if (!config.is_object())
    throw Error("Invalid config file " + path.string() + ": not a JSON object", ErrorKind::parse);
  return config;
}

void save_api_config(const Json& config) {
  const std::filesystem::path path = config_path();
  fs::ensure_dir(path.parent_path());
  // The file holds a credential: it is owner-only before a single byte of it is written, also
  // when an older file was created with looser permissions.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw file_error(path.string(), std::strerror(errno));
  // The mode argument of open only affects a newly created file; fchmod is what narrows the mode
  // of an existing one.
  if (::fchmod(fd, 0600) != 0) {
    int err = errno;
    ::close(fd);
    throw file_error(path.string(), std::strerror(err));
  }
  const std::string text = to_document(config) + "\n";
  std::size_t written = 0;
  // write may store fewer bytes than asked, so the loop advances by what it reports, and it
  // retries after a signal interruption (EINTR) instead of failing.
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      throw file_error(path.string(), std::strerror(err));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) throw file_error(path.string(), std::strerror(errno));
}

std::optional<ApiKey> find_api_key() {
  // The file is read only when the variable is absent, so a set ORVANE_API_KEY works even beside
  // an invalid config file.
  if (auto key = env_value("ORVANE_API_KEY")) return ApiKey{*key, KeySource::environment};
  if (auto key = text_member(get_api_config(), "api_key")) return ApiKey{*key, KeySource::config_file};
  return std::nullopt;
}

std::optional<std::string> get_api_key() {
  if (auto key = find_api_key()) return key->value;
  return std::nullopt;
}

std::string get_api_url() {
  if (auto url = env_value("ORVANE_API_URL")) return *url;
  if (auto url = text_member(get_api_config(), "api_url")) return *url;
  return kDefaultApiUrl;
}

std::string get_dashboard_url() {
  if (auto url = env_value("ORVANE_DASHBOARD_URL")) return *url;
  return kDefaultDashboardUrl;
}

// Eight characters of a real key; of a short one at most half, so that no key is ever shown whole.
std::string key_prefix(const std::string& key) {
  // A 20-character key keeps 8 characters and a 6-character key keeps 3; for an empty key only
  // "..." remains.
  return key.substr(0, std::min<std::size_t>(8, key.size() / 2)) + "...";
}

std::string url_without_credentials(const std::string& url) {
  const auto scheme = url.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const auto end = url.find_first_of("/?#", start);
  const std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  const auto at = authority.rfind('@');
  if (at == std::string::npos) return url;
  return url.substr(0, start) + authority.substr(at + 1) + (end == std::string::npos ? "" : url.substr(end));
}

void check_key_transport(const std::string& url) {
  const std::string lowered = text::lower(url);
  if (lowered.rfind("https://", 0) == 0) return;
  if (lowered.rfind("http://", 0) == 0) {
    std::string rest = lowered.substr(7);
    std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    std::string host;
    if (!authority.empty() && authority.front() == '[') {
      // A bracketed IPv6 host keeps its brackets, e.g. "[::1]:8080" gives "[::1]"; without a
      // closing bracket, find returns npos, npos + 1 wraps to 0, and the empty host is refused.
      host = authority.substr(0, authority.find(']') + 1);
    } else {
      host = authority.substr(0, authority.find(':'));
    }
    if (host == "localhost" || host == "[::1]" || is_loopback_ipv4(host)) return;
    throw Error("Refusing to send the API key over plain http:// to " + host + "; use an https:// URL",
                ErrorKind::invalid_value);
  }
  throw Error("Unsupported API URL " + url + ": use an https:// URL", ErrorKind::invalid_value);
}

}  // namespace orvane::sync
