#pragma once
/// Packaging of stored evidence for auditors: day filters, the ZIP archive and the JSON index.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "aws/s3.h"
#include "core/json.h"
#include "core/time.h"

namespace orvane::comply {

/// Midnight UTC at the start of `date` ("YYYY-MM-DD"); throws InvalidValueError for other text.
TimePoint day_start_utc(const std::string& date);

/// The objects last modified at or after the start of `start_date` and at or before the start of
/// `end_date` (so objects modified later on the end date are dropped), in listing order.
std::vector<aws::ObjectSummary> filter_by_date(const std::vector<aws::ObjectSummary>& objects,
                                               const std::optional<std::string>& start_date,
                                               const std::optional<std::string>& end_date);

/// The archive entry name of an object key: the key itself when every "/"-separated part is a
/// plain name; otherwise "%" and "\" are percent-encoded, "." and ".." parts become "%2E" and
/// "%2E%2E", and empty parts are dropped, so no entry can point outside the folder it is
/// extracted into. A key ending in "/" keeps the slash (a folder entry).
std::string zip_entry_name(const std::string& key);

/// Writes a ZIP archive at `archive` holding every object under its entry name, stored without
/// compression. Each object is streamed to a private download folder next to the archive; the
/// folder is removed in every case. `progress` is called after each object with the number
/// done; with no objects the archive is an empty ZIP file. On any error (a download, a write)
/// nothing is left at `archive` and the error is thrown.
void write_zip_archive(aws::S3Client& s3, const std::string& bucket,
                       const std::vector<aws::ObjectSummary>& objects, const std::filesystem::path& archive,
                       const std::function<void(std::size_t)>& progress = {});

/// The JSON index: export_date (UTC), bucket, evidence_count and one entry per object with key,
/// size, last_modified (ISO 8601 with its UTC offset) and a pre-signed download URL valid 7 days.
Json build_evidence_index(aws::S3Client& s3, const std::string& bucket,
                          const std::vector<aws::ObjectSummary>& objects, TimePoint export_time);

}  // namespace orvane::comply
