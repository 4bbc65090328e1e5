#include "zelkora/analyzers/source_cache.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <set>
#include <sstream>
#include <thread>

#include "core/error.h"
#include "core/text.h"
#include "core/utf8.h"

namespace orvane::zelkora {
namespace {

namespace stdfs = std::filesystem;

std::string translate_newlines(std::string bytes) {
  if (bytes.find('\r') == std::string::npos) return bytes;
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      out += '\n';
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      out += bytes[i];
    }
  }
  return out;
}

// The reason Python's decoder gives, or empty when the bytes are valid UTF-8.
std::string utf8_problem(const std::string& bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (lead < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    const char32_t cp = utf8::next(bytes, pos);
    if (cp != utf8::replacement || (pos - start == 3 && bytes.compare(start, 3, "\xEF\xBF\xBD") == 0))
      continue;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", lead);
    std::string reason = "invalid continuation byte";
    if (lead < 0xC2 || lead > 0xF4)
      reason = "invalid start byte";
    else if (start + 1 >= bytes.size())
      reason = "unexpected end of data";
    return "'utf-8' codec can't decode byte " + std::string(hex) + " in position " + std::to_string(start) +
           ": " + reason;
  }
  return {};
}

// The parse of one large file leaves tens of megabytes free in its worker's heap, which the
// allocator keeps for the process; hand such pages back so that they do not add to the peak.
void give_back_free_memory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace

void SourceCache::clear() {
  entries_.clear();
  walks_.clear();
  give_back_free_memory();
}

std::string SourceCache::key_of(const stdfs::path& path) {
  std::error_code ec;
  stdfs::path absolute = stdfs::absolute(path, ec);
  return (ec ? path : absolute).lexically_normal().string();
}

void SourceCache::load(const stdfs::path& path, Entry& e) {
  std::error_code ec;
  e.loaded = true;
  e.bytes.clear();
  e.read_error.clear();
  e.decode_error.clear();
  e.module.reset();
  e.script.reset();
  e.java.reset();
  // Only regular files are opened: opening a FIFO or a device would wait on it forever.
  if (!stdfs::is_regular_file(path, ec)) {
    e.read_error =
        stdfs::exists(path, ec) ? "Permission denied or not a regular file" : "No such file or directory";
    return;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    e.read_error = "Permission denied or not a regular file";
    return;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) e.read_error = "read error";
  e.bytes = translate_newlines(std::move(buffer).str());
  e.decode_error = utf8_problem(e.bytes);
}

SourceCache::Entry& SourceCache::entry(const stdfs::path& path) {
  Entry& e = entries_[key_of(path)];
  if (!e.loaded) load(path, e);
  return e;
}

SourceCache::Computed& SourceCache::digest_slot(const stdfs::path& path, const std::string& name) {
  return entries_[key_of(path)].digests[name];
}

void SourceCache::prefetch(const std::vector<stdfs::path>& files, const std::vector<AnyFileDigest>& digests,
                           unsigned threads) {
  // Slots are made here, on one thread; each worker then fills the entries of its own files.
  struct Job {
    const stdfs::path* path;
    Entry* entry;
  };
  std::vector<Job> jobs;
  std::set<Entry*> queued;
  for (const stdfs::path& file : files) {
    if (std::none_of(digests.begin(), digests.end(), [&](const AnyFileDigest& d) { return d.applies(file); }))
      continue;
    Entry& e = entries_[key_of(file)];
    if (e.loaded || !e.digests.empty() || !queued.insert(&e).second) continue;
    for (const AnyFileDigest& d : digests)
      if (d.applies(file)) e.digests[d.name];
    jobs.push_back({&file, &e});
  }
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < jobs.size(); i = next++) {
      const Job& job = jobs[i];
      SourceCache own;  // this file only: read and parsed once for all its digests, then dropped
      for (const AnyFileDigest& d : digests) {
        auto slot = job.entry->digests.find(d.name);
        if (slot == job.entry->digests.end()) continue;
        try {
          slot->second.value = d.compute(own, *job.path);
        } catch (...) {
          slot->second.error = std::current_exception();
        }
        slot->second.done = true;
      }
    }
  };
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(jobs.size(), 1)));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  give_back_free_memory();
}

const std::string& SourceCache::text(const stdfs::path& path) {
  Entry& e = entry(path);
  if (!e.read_error.empty()) throw file_error(path.string(), e.read_error);
  if (!e.decode_error.empty()) throw file_error(path.string(), e.decode_error, ErrorKind::parse);
  return e.bytes;
}

std::string SourceCache::lenient_text(const stdfs::path& path) {
  Entry& e = entry(path);
  if (!e.read_error.empty()) throw file_error(path.string(), e.read_error);
  if (e.decode_error.empty()) return e.bytes;
  std::string out;
  out.reserve(e.bytes.size());
  std::size_t pos = 0;
  while (pos < e.bytes.size()) {
    const std::size_t start = pos;
    const char32_t cp = utf8::next(e.bytes, pos);
    if (cp == utf8::replacement && e.bytes.compare(start, 3, "\xEF\xBF\xBD") != 0) continue;
    out.append(e.bytes, start, pos - start);
  }
  return out;
}

const syntax::PythonModule& SourceCache::python(const stdfs::path& path) {
  const std::string& source = text(path);
  Entry& e = entries_[key_of(path)];
  if (!e.module) e.module = std::make_unique<syntax::PythonModule>(syntax::PythonModule::parse(source));
  return *e.module;
}

const syntax::ScriptModule& SourceCache::script(const stdfs::path& path) {
  const std::string& source = text(path);
  Entry& e = entries_[key_of(path)];
  if (!e.script)
    e.script = std::make_unique<syntax::ScriptModule>(syntax::ScriptModule::parse(
        source, syntax::script_dialect_for(path).value_or(syntax::ScriptDialect::javascript)));
  return *e.script;
}

const syntax::JavaUnit& SourceCache::java(const stdfs::path& path) {
  const std::string& source = text(path);
  Entry& e = entries_[key_of(path)];
  if (!e.java) e.java = std::make_unique<syntax::JavaUnit>(syntax::JavaUnit::parse(source));
  return *e.java;
}

const std::vector<stdfs::path>& SourceCache::files_under(const stdfs::path& root) {
  auto found = walks_.find(root.native());
  if (found == walks_.end()) found = walks_.emplace(root.native(), walk_files(root)).first;
  return found->second;
}

std::shared_ptr<SourceCache> cache_or_fresh(const std::shared_ptr<SourceCache>& cache) {
  return cache ? cache : std::make_shared<SourceCache>();
}

std::string python_lower(std::string_view text) {
  // Python's full case mapping turns U+0130 into "i" plus a combining dot; the simple mapping
  // would give a bare "i" and invent keyword matches.
  if (text.find("\xC4\xB0") == std::string_view::npos) return text::lower(text);
  return text::lower(text::replace_all(std::string(text), "\xC4\xB0", "i\xCC\x87"));
}

std::string python_capitalize(std::string_view text) {
  if (text.empty()) return {};
  std::size_t pos = 0;
  utf8::next(text, pos);
  return text::upper(text.substr(0, pos)) + python_lower(text.substr(pos));
}

DirectoryListing list_directory(const stdfs::path& directory, bool follow_links) {
  DirectoryListing listing;
  for (const stdfs::directory_entry& item : stdfs::directory_iterator(directory)) {
    std::error_code ec;
    const bool is_dir = item.is_directory(ec);
    const bool is_link = item.is_symlink(ec);
    if (is_dir && is_link && !follow_links) continue;
    (is_dir ? listing.directories : listing.files).push_back(item.path());
  }
  auto by_name = [](const stdfs::path& a, const stdfs::path& b) { return a.filename() < b.filename(); };
  std::sort(listing.files.begin(), listing.files.end(), by_name);
  std::sort(listing.directories.begin(), listing.directories.end(), by_name);
  return listing;
}

namespace {
void walk_into(const stdfs::path& directory, const std::vector<std::string>& skipped,
               std::vector<stdfs::path>& out) {
  DirectoryListing listing;
  try {
    listing = list_directory(directory);
  } catch (const stdfs::filesystem_error&) {
    return;
  }
  out.insert(out.end(), listing.files.begin(), listing.files.end());
  for (const stdfs::path& sub : listing.directories) {
    if (std::find(skipped.begin(), skipped.end(), sub.filename().string()) != skipped.end()) continue;
    walk_into(sub, skipped, out);
  }
}
}  // namespace

std::vector<stdfs::path> walk_files(const stdfs::path& root, const std::vector<std::string>& skipped) {
  std::vector<stdfs::path> out;
  walk_into(root, skipped, out);
  return out;
}

}  // namespace orvane::zelkora
