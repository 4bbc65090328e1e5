#pragma once
/// Source files read and parsed once per analysis run, shared by the analyzers of that run.
#include <algorithm>
#include <any>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "syntax/java_syntax.h"
#include "syntax/python_syntax.h"
#include "syntax/script_syntax.h"

namespace orvane::zelkora {

class SourceCache;

/// A result an analyzer takes from one file (its imports, its line count, ...), computed from the
/// file alone through the cache it is handed. Computed once per file and kept instead of the text.
template <typename T>
struct FileDigest {
  std::string name;                                                      ///< unique per kind of result
  std::function<bool(const std::filesystem::path&)> applies;             ///< the files it is taken from
  std::function<T(SourceCache&, const std::filesystem::path&)> compute;  ///< may throw
};

/// The CPUs this process may run on (its affinity mask where the system has one): the default
/// number of workers.
unsigned usable_cpus();

/// A digest with its result type erased, as `prefetch` takes it.
struct AnyFileDigest {
  std::string name;
  std::function<bool(const std::filesystem::path&)> applies;
  std::function<std::any(SourceCache&, const std::filesystem::path&)> compute;

  template <typename T>
  AnyFileDigest(const FileDigest<T>& digest)  // NOLINT(google-explicit-constructor): a view of it
      : name(digest.name),
        applies(digest.applies),
        compute([f = digest.compute](SourceCache& c, const auto& p) { return std::any(f(c, p)); }) {}
};

/// Contents of source files and their Python parses, read at most once each. The analyzers of one
/// `zelkora analyze` run share one cache, so a file that several of them read is read and parsed
/// once; an analyzer created without a cache makes a fresh one for each operation. Files are
/// keyed by their absolute, lexically normal path. Not thread-safe, except that `prefetch` runs
/// its own workers.
class SourceCache {
 public:
  /// Which files `files_under` lists: all of them, or those `listed` accepts (a run whose
  /// analyzers read only source files need not hold the names of every other file).
  explicit SourceCache(std::function<bool(const std::filesystem::path&)> listed = {})
      : listed_(std::move(listed)) {}

  /// Computes every applying digest of every file on `threads` workers (0: one per core), each
  /// file read and parsed by one worker and its text and parse dropped once its digests are
  /// taken (and the freed memory handed back to the system); a file asked for again afterwards is
  /// read again. A digest that throws keeps its
  /// error, which `digest` throws in its turn, so results and warnings do not depend on the
  /// number of workers. Files already in the cache are left as they are.
  void prefetch(std::span<const std::filesystem::path> files, const std::vector<AnyFileDigest>& digests,
                unsigned threads = 0);

  /// The digest of one file: the prefetched result (or its error, thrown again), else computed now
  /// and kept.
  template <typename T>
  const T& digest(const std::filesystem::path& path, const FileDigest<T>& d) {
    Slot* slot = digest_slot(path, d.name);
    if (!slot->done) {
      std::any value;
      std::exception_ptr error;
      try {
        value = d.compute(*this, path);
      } catch (...) {
        error = std::current_exception();
      }
      slot = digest_slot(path, d.name);  // computing may have added slots beside it
      slot->value = std::move(value);
      slot->error = error;
      slot->done = true;
    }
    if (slot->error) std::rethrow_exception(slot->error);
    return std::any_cast<const T&>(slot->value);
  }

  /// The file's text as strict UTF-8, with "\r\n" and "\r" line ends read as "\n" (as Python reads
  /// text files). Throws Error naming the file when it cannot be read (kind not_found or io) or is
  /// not valid UTF-8 (kind parse, with the offending byte and its position).
  const std::string& text(const std::filesystem::path& path);

  /// The file's text with bytes that are not UTF-8 dropped, line ends as in `text`. Throws Error
  /// naming the file when it cannot be read.
  const std::string& lenient_text(const std::filesystem::path& path);

  /// The file's Python parse; throws as `text` does. A syntax error is held in the module.
  const syntax::PythonModule& python(const std::filesystem::path& path);

  /// The file's JavaScript or TypeScript parse, the grammar chosen by its extension (JavaScript
  /// for a name that is no script's); throws as `text` does. Syntax errors are held in the module.
  const syntax::ScriptModule& script(const std::filesystem::path& path);

  /// The file's Java parse; throws as `text` does. Syntax errors are held in the unit.
  const syntax::JavaUnit& java(const std::filesystem::path& path);

  /// `walk_files(root)` (the files the cache lists), listed once per cache: the analyzers of a
  /// run walk the same trees several times. The paths are formed from `root` as given. A directory that an
  /// earlier walk went through is served from that walk, whose files below it come in one run.
  std::span<const std::filesystem::path> files_under(const std::filesystem::path& root);

  /// Forgets the results of these digests for every file, once nothing asks for them any more
  /// (asked again, they are computed again).
  void release(const std::vector<AnyFileDigest>& digests);

  /// Forgets every file and result, so the memory goes back once a run no longer needs them.
  void clear();

  /// Number of distinct files read so far.
  std::size_t files_read() const { return entries_.size(); }

 private:
  // One digest's result for one file.
  struct Slot {
    std::uint16_t digest = 0;  // its number in digest_numbers_
    bool done = false;
    std::any value;
    std::exception_ptr error;
  };
  // A file's text and parses, present only while they are needed.
  struct Loaded {
    std::string bytes;                   // line ends translated
    std::string read_error;              // non-empty when the file could not be read
    std::string decode_error;            // non-empty when the bytes are not UTF-8
    std::optional<std::string> lenient;  // the text without its undecodable bytes, once asked for
    std::unique_ptr<syntax::PythonModule> module;
    std::unique_ptr<syntax::ScriptModule> script;
    std::unique_ptr<syntax::JavaUnit> java;
  };
  // Kept small: a run holds one per file, long after the file's text is gone.
  struct Entry {
    std::unique_ptr<Loaded> loaded;  // absent: never read, or read and dropped after its digests
    std::vector<Slot> digests;
  };
  // A walk of one root, with where each directory it went through lies in it.
  struct Walk {
    std::vector<std::filesystem::path> files;
    std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> directories;
  };
  static std::string key_of(const std::filesystem::path& path);
  static void load(const std::filesystem::path& path, Loaded& e);
  Loaded& loaded(const std::filesystem::path& path);
  std::uint16_t digest_number(const std::string& name);
  Slot* digest_slot(const std::filesystem::path& path, const std::string& name);

  std::unordered_map<std::string, Entry> entries_;
  std::unordered_map<std::string, std::uint16_t> digest_numbers_;
  std::unordered_map<std::string, Walk> walks_;
  std::function<bool(const std::filesystem::path&)> listed_;
};

/// `cache` when given, else a new cache for one operation.
std::shared_ptr<SourceCache> cache_or_fresh(const std::shared_ptr<SourceCache>& cache);

/// Calls `visit` with every line of `text` (split at "\n"), trimmed of the white space text::trim
/// removes, as a view into `text`: counting lines needs no copy of them.
template <typename Visit>
void for_each_trimmed_line(std::string_view text, Visit&& visit) {
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::size_t b = start, e = end;
    while (b < e && space(text[b])) ++b;
    while (e > b && space(text[e - 1])) --e;
    visit(text.substr(b, e - b));
    if (end == text.size()) return;
    start = end + 1;
  }
}

/// Whether one of the path's components (split at "/") is exactly one of `names`.
bool has_path_component(const std::filesystem::path& path, std::initializer_list<std::string_view> names);

/// The path's extension as std::filesystem::path::extension gives it (".py"; "" for ".bashrc"),
/// as a view into the path: the analyzers ask it of every file many times.
std::string_view extension_of(const std::filesystem::path& path);

/// `file.lexically_relative(root).generic_string()`, without taking both paths apart when `file`
/// lies plainly below `root`, as the files of a walk of `root` do.
std::string relative_path_text(const std::filesystem::path& file, const std::filesystem::path& root);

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
/// directory cannot be listed. A link to a file is listed only when the file lies inside
/// `root` (the directory itself when empty), so a link out of the source tree (to /etc/shadow)
/// is never read.
DirectoryListing list_directory(const std::filesystem::path& directory, bool follow_links = false,
                                const std::filesystem::path& root = {});

/// Every file below `root` (at any depth) in a fixed order: a directory's files, sorted by name,
/// before those of its subdirectories, which are visited in name order. Directories whose name is
/// in `skipped` are not entered; symbolic links to directories are not followed; directories that
/// cannot be listed are passed over.
std::vector<std::filesystem::path> walk_files(const std::filesystem::path& root,
                                              const std::vector<std::string>& skipped = {});

}  // namespace orvane::zelkora
