#pragma once
/// Source files read and parsed once per analysis run, shared by the analyzers of that run.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "syntax/python_syntax.h"

namespace orvane::zelkora {

/// Contents of source files and their Python parses, read at most once each. The analyzers of one
/// `zelkora analyze` run share one cache, so a file that several of them read is read and parsed
/// once; an analyzer created without a cache makes a fresh one for each operation. Files are
/// keyed by their absolute, lexically normal path. Not thread-safe.
class SourceCache {
 public:
  /// The file's text as strict UTF-8, with "\r\n" and "\r" line ends read as "\n" (as Python reads
  /// text files). Throws Error naming the file when it cannot be read (kind not_found or io) or is
  /// not valid UTF-8 (kind parse, with the offending byte and its position).
  const std::string& text(const std::filesystem::path& path);

  /// The file's text with bytes that are not UTF-8 dropped, line ends as in `text`. Throws Error
  /// naming the file when it cannot be read.
  std::string lenient_text(const std::filesystem::path& path);

  /// The file's Python parse; throws as `text` does. A syntax error is held in the module.
  const syntax::PythonModule& python(const std::filesystem::path& path);

  /// Number of distinct files read so far.
  std::size_t files_read() const { return entries_.size(); }

 private:
  struct Entry {
    std::string bytes;         // line ends translated
    std::string read_error;    // non-empty when the file could not be read
    std::string decode_error;  // non-empty when the bytes are not UTF-8
    std::optional<syntax::PythonModule> module;
  };
  Entry& entry(const std::filesystem::path& path);

  std::unordered_map<std::string, Entry> entries_;
};

/// `cache` when given, else a new cache for one operation.
std::shared_ptr<SourceCache> cache_or_fresh(const std::shared_ptr<SourceCache>& cache);

/// Lower-cases text the way Python's str.lower does (full Unicode case mapping).
std::string python_lower(std::string_view text);

/// Python's str.capitalize: first character in title case, all others lower-cased.
std::string python_capitalize(std::string_view text);

/// A directory's entries in a fixed order, each group sorted by name.
struct DirectoryListing {
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> directories;
};
/// Lists a directory: files (everything that is neither a directory nor a link to one), then
/// subdirectories. Symbolic links to directories are listed as directories only when
/// `follow_links` is set, else left out. Throws std::filesystem::filesystem_error when the
/// directory cannot be listed.
DirectoryListing list_directory(const std::filesystem::path& directory, bool follow_links = false);

/// Every file below `root` (at any depth) in a fixed order: a directory's files, sorted by name,
/// before those of its subdirectories, which are visited in name order. Directories whose name is
/// in `skipped` are not entered; symbolic links to directories are not followed; directories that
/// cannot be listed are passed over.
std::vector<std::filesystem::path> walk_files(const std::filesystem::path& root,
                                              const std::vector<std::string>& skipped = {});

}  // namespace orvane::zelkora
