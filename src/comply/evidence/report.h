#pragma once
/// The HTML evidence report built from a bucket listing.
#include <string>
#include <vector>

#include "aws/s3.h"

namespace orvane::comply {

/// Seconds a download link in the report and the JSON index stays valid (7 days).
inline constexpr int kDownloadLinkSeconds = 604800;

/// A page listing the evidence objects with a pre-signed download link each. Objects whose key
/// has fewer than four "/"-separated parts are counted but get no row. Every text taken from the
/// bucket is HTML-escaped.
std::string generate_html_report(const std::string& bucket, const std::vector<aws::ObjectSummary>& objects,
                                 aws::S3Client& s3_client);

}  // namespace orvane::comply
