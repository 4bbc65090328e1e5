/*
 * Wraps a provider scan into one document with scan metadata. The constructor rejects any provider
 * but "aws" before a scanner exists. discover then prints progress, runs the scanner, and copies
 * its records into a resources array stamped with the current UTC time and the tool version.
 */
#include "codify/infrastructure_discoverer.h"

#include "core/error.h"
#include "core/time.h"
#include "core/version.h"
#include "scanners/aws_scanner.h"

namespace orvane::codify {

InfrastructureDiscoverer::InfrastructureDiscoverer(const std::string& provider, const Json& config,
                                                   std::ostream& out)
    : provider_(provider), out_(out) {
  if (provider != "aws") throw UsageError("Unsupported provider: " + provider);
  scanner_ = std::make_unique<scanners::AWSScanner>(config, &out_);
}

// Defined here, where AWSScanner is a complete type, as the unique_ptr's deleter requires.
InfrastructureDiscoverer::~InfrastructureDiscoverer() = default;

Json InfrastructureDiscoverer::discover(const std::vector<std::string>& resource_types) {
  out_ << "🔍 Starting discovery for " << provider_ << "...\n" << std::flush;
  const auto records = scanner_->scan(resource_types);
  out_ << "✅ Discovered " << records.size() << " resources\n";
  Json resources = Json::array();
  for (const auto& r : records) resources.push_back(r);
  return {{"provider", provider_},
          {"resources", std::move(resources)},
          {"metadata", {{"scan_timestamp", iso_utc(now())}, {"version", kVersion}}}};
}

}  // namespace orvane::codify
