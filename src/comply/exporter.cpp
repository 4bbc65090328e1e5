/*
 * Prepares stored evidence for export in four ways: it turns checked day strings into UTC
 * midnights to filter a listing, maps object keys to ZIP entry names that stay inside the
 * extraction folder, writes the ZIP through the lazily loaded libzip table, and builds the JSON
 * index with pre-signed links. write_zip_archive streams each object to a numbered file in a
 * private temporary folder before handing that file to libzip, and the DownloadDir guard removes
 * the folder on return or throw. The zip handle is shared with the fail lambda, which discards it
 * and sets it to null, so the final catch never discards it twice.
 */
#include "comply/exporter.h"

#include <cstdlib>
#include <fstream>
#include <memory>

#include "aws/timestamp.h"
#include "comply/evidence/report.h"
#include "comply/libzip.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"

namespace orvane::comply {

namespace {

namespace stdfs = std::filesystem;

// Checks only the layout: length 10, hyphens at positions 4 and 7, digits everywhere else. Month
// and day ranges are not checked here.
bool is_date(const std::string& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// A whole "." or ".." part is replaced so an extractor cannot treat it as a folder step. "%" is
// encoded so an encoded part cannot equal a key that literally held "%2E". A backslash is encoded
// because it is a path separator on Windows.
std::string encode_part(const std::string& part) {
  if (part == ".") return "%2E";
  if (part == "..") return "%2E%2E";
  std::string out;
  for (char c : part) {
    if (c == '%') {
      out += "%25";
    } else if (c == '\\') {
      out += "%5C";
    } else {
      out += c;
    }
  }
  return out;
}

// Removes the download folder however the export ends.
struct DownloadDir {
  stdfs::path path;
  // An empty path means mkdtemp has not yet succeeded, so there is nothing to remove. Removal
  // errors are ignored because a destructor must not throw.
  ~DownloadDir() {
    std::error_code ignored;
    if (!path.empty()) stdfs::remove_all(path, ignored);
  }
};

std::string zip_message(zip_t* archive) { return libzip().zip_strerror(archive); }

}  // namespace

TimePoint day_start_utc(const std::string& date) {
  if (!is_date(date)) throw InvalidValueError("Invalid date '" + date + "': expected YYYY-MM-DD");
  return parse_iso(date + "T00:00:00Z");
}

std::vector<aws::ObjectSummary> filter_by_date(const std::vector<aws::ObjectSummary>& objects,
                                               const std::optional<std::string>& start_date,
                                               const std::optional<std::string>& end_date) {
  // Both bounds are parsed before the loop, so a malformed date throws even when the listing is
  // empty.
  const std::optional<TimePoint> start =
      start_date ? std::optional(day_start_utc(*start_date)) : std::nullopt;
  const std::optional<TimePoint> end = end_date ? std::optional(day_start_utc(*end_date)) : std::nullopt;
  std::vector<aws::ObjectSummary> kept;
  for (const aws::ObjectSummary& object : objects) {
    if (start || end) {
      const TimePoint modified = aws::parse_timestamp(object.last_modified);
      if (start && modified < *start) continue;
      if (end && modified > *end) continue;
    }
    kept.push_back(object);
  }
  return kept;
}

std::string zip_entry_name(const std::string& key) {
  // Example: "soc2//a/../b/" splits into "soc2", "a", "..", "b" once empty parts are dropped. That
  // becomes "soc2/a/%2E%2E/b", and then "/" is added back because the key ended in a slash.
  const bool folder = !key.empty() && key.back() == '/';
  std::vector<std::string> parts;
  for (const std::string& part : text::split(key, '/')) {
    if (!part.empty()) parts.push_back(encode_part(part));
  }
  // A key that is empty or all slashes would otherwise have no name, so it becomes the file entry
  // "%2F".
  if (parts.empty()) return "%2F";
  std::string name = text::join(parts, "/");
  return folder ? name + "/" : name;
}

void write_zip_archive(aws::S3Client& s3, const std::string& bucket,
                       const std::vector<aws::ObjectSummary>& objects, const stdfs::path& archive,
                       const std::function<void(std::size_t)>& progress) {
  // Downloads go to a folder of our own, never to names taken from the keys, so no key can
  // reach outside the output directory or replace a file the user keeps there.
  DownloadDir downloads;
  // mkdtemp replaces the six X's in place, which is why a mutable string's data() is passed. The
  // folder sits next to the archive, on the same filesystem.
  std::string pattern = (archive.parent_path() / ".evidence-download-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw file_error(pattern, "cannot create download folder");
  downloads.path = pattern;

  int code = 0;
  zip_t* zip = libzip().zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip) {
    zip_error_t error;
    libzip().zip_error_init_with_code(&error, code);
    std::string message = libzip().zip_error_strerror(&error);
    libzip().zip_error_fini(&error);
    throw file_error(archive.string(), message);
  }
  // libzip writes to a temporary file and renames it at close; discarding leaves no archive.
  auto fail = [&](const std::string& what) -> Error {
    std::string message = what + ": " + zip_message(zip);
    libzip().zip_discard(zip);
    zip = nullptr;
    return file_error(archive.string(), message);
  };
  try {
    for (std::size_t i = 0; i < objects.size(); ++i) {
      const aws::ObjectSummary& object = objects[i];
      const stdfs::path file = downloads.path / std::to_string(i);
      {
        std::ofstream out(file, std::ios::binary);
        if (!out) throw file_error(file.string(), "cannot write download");
        s3.get_object(bucket, object.key, [&](std::string_view piece) {
          out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        });
        // The stream is closed before libzip reads the file, and the second check catches write
        // errors that show up only at close.
        out.close();
        if (!out) throw file_error(file.string(), "cannot write download");
      }
      std::string name = zip_entry_name(object.key);
      zip_int64_t index = -1;
      // Only an empty download whose name ends in "/" becomes a folder entry. For key "soc2/x/", 0
      // bytes gives folder "soc2/x/", while 10 bytes gives the file "soc2/x%2F".
      if (name.back() == '/' && stdfs::file_size(file) == 0) {
        index = libzip().zip_dir_add(zip, name.c_str(), ZIP_FL_ENC_UTF_8);
      } else {
        // A folder-like key with content still gets its bytes, under a name that is a file.
        if (name.back() == '/') name.replace(name.size() - 1, 1, "%2F");
        zip_source_t* source = libzip().zip_source_file(zip, file.c_str(), 0, -1);
        if (!source) throw fail("cannot read download of " + object.key);
        index = libzip().zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
          // When the add fails, the source still belongs to the caller, so it is freed before fail
          // discards the archive.
          libzip().zip_source_free(source);
          throw fail("cannot add " + object.key);
        }
        if (libzip().zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0) {
          throw fail("cannot store " + object.key);
        }
      }
      if (index < 0) throw fail("cannot add " + object.key);
      if (progress) progress(i + 1);
    }
    if (libzip().zip_close(zip) != 0) throw fail("cannot write archive");
    // A successful zip_close frees the handle, so it is set to null before anything else can throw
    // into the catch below.
    zip = nullptr;
    // libzip deletes an archive left without entries; an export that kept no objects still owes
    // the user the archive it names: an empty one (only the end-of-central-directory record).
    if (!stdfs::exists(archive))
      fs::write_file(archive, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  } catch (...) {
    // zip is null once fail has discarded it or close has succeeded, so only errors from downloads
    // or file checks reach here with the handle still open.
    if (zip) libzip().zip_discard(zip);
    throw;
  }
}

Json build_evidence_index(aws::S3Client& s3, const std::string& bucket,
                          const std::vector<aws::ObjectSummary>& objects, TimePoint export_time) {
  Json evidence = Json::array();
  for (const aws::ObjectSummary& object : objects) {
    evidence.push_back({{"key", object.key},
                        {"size", object.size},
                        {"last_modified", iso_utc(aws::parse_timestamp(object.last_modified)) + "+00:00"},
                        {"download_url", s3.presign_get_object(bucket, object.key,
                                                               std::chrono::seconds(kDownloadLinkSeconds))}});
  }
  return {{"export_date", iso_utc(export_time)},
          {"bucket", bucket},
          {"evidence_count", objects.size()},
          {"evidence", std::move(evidence)}};
}

}  // namespace orvane::comply
