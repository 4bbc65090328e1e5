#pragma once
/// Picks the scanner for a provider, runs it and wraps its records with scan metadata.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/json.h"

namespace orvane::scanners {
class AWSScanner;
}

namespace orvane::codify {

/// Discovery over the scanner registry, which holds "aws" → AWSScanner.
class InfrastructureDiscoverer {
 public:
  /// Creates the provider's scanner with `config`; any provider other than "aws" throws
  /// UsageError "Unsupported provider: {provider}". Progress lines and the scanner's
  /// warnings go to `out`; the process clock (core/time.h) stamps the result.
  InfrastructureDiscoverer(const std::string& provider, const Json& config, std::ostream& out);
  ~InfrastructureDiscoverer();

  /// Prints "🔍 Starting discovery for {provider}...", scans (all groups when empty), prints
  /// "✅ Discovered {n} resources" and returns {provider, resources, metadata{scan_timestamp,
  /// version}}. Scanner failures propagate.
  Json discover(const std::vector<std::string>& resource_types = {});

 private:
  std::string provider_;
  std::unique_ptr<scanners::AWSScanner> scanner_;
  std::ostream& out_;
};

}  // namespace orvane::codify
