#pragma once
/// The sync commands' engines: configure, status and push against the dashboard API.
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "net/http.h"

namespace orvane::sync {

struct ConfigureOptions {
  std::string api_key;
  std::optional<std::string> api_url;  ///< the default base URL when not given
};

struct PushOptions {
  std::filesystem::path scan_file;
  std::optional<std::string> tool;
  std::optional<std::string> provider;
  bool verbose = false;
  bool quiet = false;  ///< nothing on `out`; failures alone, on `err`
};

/// Tests the key against the dashboard and stores it; returns the exit status (0 or 1).
int configure(const ConfigureOptions& options, net::HttpClient& http, std::ostream& out);
/// Shows the configuration and tests the connection; 0 unless the configuration file is invalid.
int status(net::HttpClient& http, std::ostream& out);
/// Pushes one result document as a scan record; returns the exit status (0 or 1). Failures go to
/// `err` when quiet, else to `out` with the rest.
int push(const PushOptions& options, net::HttpClient& http, std::ostream& out, std::ostream& err);
int push(const PushOptions& options, net::HttpClient& http, std::ostream& out);

/// Pushes `scan_file` without user interaction; prints one outcome line and never throws.
bool sync_scan_result(const std::filesystem::path& scan_file, const std::string& tool,
                      const std::string& provider, net::HttpClient& http, std::ostream& out);
/// The same through a default HTTP client, printing to standard output.
bool sync_scan_result(const std::filesystem::path& scan_file, const std::string& tool,
                      const std::string& provider = "unknown");

}  // namespace orvane::sync
