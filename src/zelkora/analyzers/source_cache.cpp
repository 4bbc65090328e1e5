#include "zelkora/analyzers/source_cache.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#ifdef __GLIBC__
#include <malloc.h>
#include <sched.h>
#endif
#include <thread>

#include "core/error.h"
#include "core/text.h"
#include "core/utf8.h"

namespace orvane::zelkora {

unsigned usable_cpus() {
#ifdef __linux__
  // A container or `taskset` may allow fewer CPUs than the machine has.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}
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

void SourceCache::release(const std::vector<AnyFileDigest>& digests) {
  std::vector<std::uint16_t> numbers;
  for (const AnyFileDigest& d : digests)
    if (auto found = digest_numbers_.find(d.name); found != digest_numbers_.end())
      numbers.push_back(found->second);
  for (auto& [key, entry] : entries_)
    std::erase_if(entry.digests, [&](const Slot& slot) {
      return std::find(numbers.begin(), numbers.end(), slot.digest) != numbers.end();
    });
  give_back_free_memory();  // the results were made on the workers, whose heaps the others do not reuse
}

void SourceCache::clear() {
  entries_.clear();
  walks_.clear();
  give_back_free_memory();
}

namespace {
// Whether lexically_normal() would leave the path as it is: no "." or ".." component, no
// repeated or trailing "/".
bool is_plain(std::string_view path) {
  if (path.empty() || path.back() == '/') return false;
  std::size_t start = path[0] == '/' ? 1 : 0;
  for (;;) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == path.size()) return true;
    start = end + 1;
  }
}
}  // namespace

std::string SourceCache::key_of(const stdfs::path& path) {
  // Most paths come from walks and are already in normal form; only the others take the slow road.
  const std::string& text = path.native();
  if (is_plain(text)) {
    if (text[0] == '/') return text;
    std::error_code ec;
    const std::string working_directory = stdfs::current_path(ec).native();
    if (!ec && is_plain(working_directory) && working_directory[0] == '/')
      return working_directory + "/" + text;
  }
  std::error_code ec;
  stdfs::path absolute = stdfs::absolute(path, ec);
  return (ec ? path : absolute).lexically_normal().string();
}

void SourceCache::load(const stdfs::path& path, Loaded& e) {
  std::error_code ec;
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
  // Read straight into the text, sized from the file: no stream buffer copies it first.
  const auto size = stdfs::file_size(path, ec);
  std::string bytes(ec ? 0 : static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  for (char buffer[65536]; in.good();) {  // a file that grew since it was measured is read to its end
    in.read(buffer, sizeof buffer);
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) e.read_error = "read error";
  e.bytes = translate_newlines(std::move(bytes));
  e.decode_error = utf8_problem(e.bytes);
}

SourceCache::Loaded& SourceCache::loaded(const stdfs::path& path) {
  Entry& e = entries_[key_of(path)];
  if (!e.loaded) {
    e.loaded = std::make_unique<Loaded>();
    load(path, *e.loaded);
  }
  return *e.loaded;
}

std::uint16_t SourceCache::digest_number(const std::string& name) {
  return digest_numbers_.emplace(name, static_cast<std::uint16_t>(digest_numbers_.size())).first->second;
}

SourceCache::Slot* SourceCache::digest_slot(const stdfs::path& path, const std::string& name) {
  const std::uint16_t number = digest_number(name);
  Entry& e = entries_[key_of(path)];
  for (Slot& slot : e.digests)
    if (slot.digest == number) return &slot;
  e.digests.push_back(Slot{.digest = number});
  return &e.digests.back();
}

void SourceCache::prefetch(std::span<const stdfs::path> files, const std::vector<AnyFileDigest>& digests,
                           unsigned threads) {
  // Slots are made here, on one thread; each worker then fills the slots of its own files.
  struct Job {
    const stdfs::path* path;
    Entry* entry;
    std::uintmax_t size = 0;
  };
  std::vector<std::uint16_t> numbers;
  for (const AnyFileDigest& d : digests) numbers.push_back(digest_number(d.name));
  std::vector<Job> jobs;
  std::vector<bool> applies(digests.size());
  for (const stdfs::path& file : files) {
    bool any = false;
    for (std::size_t i = 0; i < digests.size(); ++i) any |= (applies[i] = digests[i].applies(file));
    if (!any) continue;
    Entry& e = entries_[key_of(file)];
    if (e.loaded || !e.digests.empty()) continue;  // read before, or listed twice
    for (std::size_t i = 0; i < digests.size(); ++i)
      if (applies[i]) e.digests.push_back(Slot{.digest = numbers[i]});
    std::error_code ec;
    const std::uintmax_t size = stdfs::file_size(file, ec);
    jobs.push_back({&file, &e, ec ? 0 : size});
  }
  // Largest files first: a large file's parse meets few results of other files still held, and
  // no worker is left alone with one at the end.
  std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.size > b.size; });
  auto run = [&](const Job& job) {
    SourceCache own;  // this file only: read and parsed once for all its digests, then dropped
    for (std::size_t d = 0; d < digests.size(); ++d) {
      auto slot = std::find_if(job.entry->digests.begin(), job.entry->digests.end(),
                               [&](const Slot& s) { return s.digest == numbers[d]; });
      if (slot == job.entry->digests.end()) continue;
      try {
        slot->value = digests[d].compute(own, *job.path);
      } catch (...) {
        slot->error = std::current_exception();
      }
      slot->done = true;
    }
  };
  // A huge file (a module that is one data literal) is parsed alone, before the others: its
  // syntax tree takes many times its size for a moment, which then goes back to the system
  // before the other files' parses and results take their share.
  constexpr std::uintmax_t kHuge = 1 << 20;
  std::size_t shared_from = 0;
  for (; shared_from < jobs.size() && jobs[shared_from].size >= kHuge; ++shared_from) {
    run(jobs[shared_from]);
    give_back_free_memory();
  }
  std::atomic<std::size_t> next{shared_from};
  auto work = [&] {
    for (std::size_t i = next++; i < jobs.size(); i = next++) run(jobs[i]);
  };
  if (threads == 0) threads = usable_cpus();
  threads = static_cast<unsigned>(
      std::min<std::size_t>(threads, std::max<std::size_t>(jobs.size() - shared_from, 1)));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  give_back_free_memory();
}

const std::string& SourceCache::text(const stdfs::path& path) {
  Loaded& e = loaded(path);
  if (!e.read_error.empty()) throw file_error(path.string(), e.read_error);
  if (!e.decode_error.empty()) throw file_error(path.string(), e.decode_error, ErrorKind::parse);
  return e.bytes;
}

const std::string& SourceCache::lenient_text(const stdfs::path& path) {
  Loaded& e = loaded(path);
  if (!e.read_error.empty()) throw file_error(path.string(), e.read_error);
  if (e.decode_error.empty()) return e.bytes;
  if (!e.lenient) {
    std::string out;
    out.reserve(e.bytes.size());
    std::size_t pos = 0;
    while (pos < e.bytes.size()) {
      const std::size_t start = pos;
      const char32_t cp = utf8::next(e.bytes, pos);
      if (cp == utf8::replacement && e.bytes.compare(start, 3, "\xEF\xBF\xBD") != 0) continue;
      out.append(e.bytes, start, pos - start);
    }
    e.lenient = std::move(out);
  }
  return *e.lenient;
}

const syntax::PythonModule& SourceCache::python(const stdfs::path& path) {
  const std::string& source = text(path);
  Loaded& e = loaded(path);
  if (!e.module) e.module = std::make_unique<syntax::PythonModule>(syntax::PythonModule::parse(source));
  return *e.module;
}

const syntax::ScriptModule& SourceCache::script(const stdfs::path& path) {
  const std::string& source = text(path);
  Loaded& e = loaded(path);
  if (!e.script)
    e.script = std::make_unique<syntax::ScriptModule>(syntax::ScriptModule::parse(
        source, syntax::script_dialect_for(path).value_or(syntax::ScriptDialect::javascript)));
  return *e.script;
}

const syntax::JavaUnit& SourceCache::java(const stdfs::path& path) {
  const std::string& source = text(path);
  Loaded& e = loaded(path);
  if (!e.java) e.java = std::make_unique<syntax::JavaUnit>(syntax::JavaUnit::parse(source));
  return *e.java;
}

namespace {
using Listed = std::function<bool(const stdfs::path&)>;
void walk_into(const stdfs::path& root, const stdfs::path& directory, const std::vector<std::string>& skipped,
               const Listed& listed, std::vector<stdfs::path>& out,
               std::unordered_map<std::string, std::pair<std::size_t, std::size_t>>* directories);
}  // namespace

std::span<const stdfs::path> SourceCache::files_under(const stdfs::path& root) {
  if (auto found = walks_.find(root.native()); found != walks_.end()) return found->second.files;
  for (const auto& [walked, walk] : walks_)
    if (auto inside = walk.directories.find(root.native()); inside != walk.directories.end())
      return std::span<const stdfs::path>(walk.files)
          .subspan(inside->second.first, inside->second.second - inside->second.first);
  Walk& walk = walks_[root.native()];
  walk_into(root, root, {}, listed_, walk.files, &walk.directories);
  return walk.files;
}

std::shared_ptr<SourceCache> cache_or_fresh(const std::shared_ptr<SourceCache>& cache) {
  return cache ? cache : std::make_shared<SourceCache>();
}

bool has_path_component(const stdfs::path& path, std::initializer_list<std::string_view> names) {
  const std::string_view text = path.native();
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    const std::string_view part = text.substr(start, end - start);
    for (std::string_view name : names)
      if (part == name) return true;
    if (end == text.size()) return false;
    start = end + 1;
  }
}

std::string relative_path_text(const stdfs::path& file, const stdfs::path& root) {
  const std::string& text = file.native();
  const std::string& base = root.native();
  if (text.size() > base.size() + 1 && text.starts_with(base) && text[base.size()] == '/' && is_plain(base) &&
      is_plain(text))
    return text.substr(base.size() + 1);
  return file.lexically_relative(root).generic_string();
}

std::string_view extension_of(const stdfs::path& path) {
  const std::string_view text = path.native();
  const std::size_t slash = text.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
  if (name == "." || name == "..") return {};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot);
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

namespace {

// Whether the file a link names lies inside `root` (canonical). A dangling link names nothing
// to read and stays listed, as before.
bool link_stays_inside(const stdfs::path& link, const std::string& root) {
  std::error_code ec;
  const stdfs::path target = stdfs::canonical(link, ec);
  if (ec) return true;
  const std::string& text = target.native();
  return text.size() > root.size() && text.starts_with(root) && (root == "/" || text[root.size()] == '/');
}

}  // namespace

DirectoryListing list_directory(const stdfs::path& directory, bool follow_links, const stdfs::path& root) {
  DirectoryListing listing;
  std::optional<std::string> inside;  // the canonical root, found at the first link
  for (const stdfs::directory_entry& item : stdfs::directory_iterator(directory)) {
    std::error_code ec;
    const bool is_dir = item.is_directory(ec);
    const bool is_link = item.is_symlink(ec);
    if (is_dir && is_link && !follow_links) continue;
    if (is_link && !is_dir) {
      if (!inside) {
        const stdfs::path canonical_root = stdfs::canonical(root.empty() ? directory : root, ec);
        inside = ec ? std::string() : canonical_root.native();
      }
      if (inside->empty() || !link_stays_inside(item.path(), *inside)) continue;
    }
    (is_dir ? listing.directories : listing.files).push_back(item.path());
  }
  auto by_name = [](const stdfs::path& a, const stdfs::path& b) { return a.filename() < b.filename(); };
  std::sort(listing.files.begin(), listing.files.end(), by_name);
  std::sort(listing.directories.begin(), listing.directories.end(), by_name);
  return listing;
}

namespace {
void walk_into(const stdfs::path& root, const stdfs::path& directory, const std::vector<std::string>& skipped,
               const Listed& listed, std::vector<stdfs::path>& out,
               std::unordered_map<std::string, std::pair<std::size_t, std::size_t>>* directories) {
  const std::size_t begin = out.size();
  DirectoryListing listing;
  try {
    listing = list_directory(directory, false, root);
  } catch (const stdfs::filesystem_error&) {
    if (directories) directories->emplace(directory.native(), std::pair{begin, begin});
    return;
  }
  for (stdfs::path& file : listing.files)
    if (!listed || listed(file)) out.push_back(std::move(file));
  for (const stdfs::path& sub : listing.directories) {
    if (std::find(skipped.begin(), skipped.end(), sub.filename().string()) != skipped.end()) continue;
    walk_into(root, sub, skipped, listed, out, directories);
  }
  if (directories) directories->emplace(directory.native(), std::pair{begin, out.size()});
}
}  // namespace

std::vector<stdfs::path> walk_files(const stdfs::path& root, const std::vector<std::string>& skipped) {
  std::vector<stdfs::path> out;
  walk_into(root, root, skipped, {}, out, nullptr);
  return out;
}

}  // namespace orvane::zelkora
