/*
 * Detects candidate domain boundaries in a source tree by scoring directory names, file contents
 * and aggregate-root classes against the eight entries of DOMAIN_PATTERNS. detect_boundaries runs
 * three passes in turn (directories, per-file content, aggregates), merges their findings into
 * boundary records in combine_domain_analyses, adjusts each confidence and attaches a reasoning
 * text, then sorts by confidence. Per-file work (counted lines, Python and script domain scores,
 * aggregate roots) goes through FileDigest objects, so the SourceCache keeps each result per file
 * and file_digests can hand them all to prefetch. A run leaves its results in the members
 * file_domains, aggregate_roots and boundaries.
 */
#include "zelkora/analyzers/domain_analyzer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <set>

#include "core/error.h"
#include "core/log.h"
#include "core/text.h"

namespace orvane::zelkora {
namespace {

namespace stdfs = std::filesystem;

const Logger& logger() { return get_logger("zelkora.analyzers.domain_analyzer"); }

// Names of top-level directories whose own subdirectories are also judged as domain candidates,
// beside the root's direct subdirectories.
const std::vector<std::string> kContainers = {"app",      "src",    "lib",  "modules", "components",
                                              "services", "domain", "core", "features"};
// A class whose name contains any of these, case-sensitively, is an aggregate root whatever its
// members; "UserRepository" qualifies through "Repository".
const std::vector<std::string> kAggregateMarks = {"Repository", "Aggregate", "Root",    "Entity",
                                                  "Model",      "Domain",    "Business"};
// Script files whose class and function names are scored, TypeScript included.
const std::set<std::string, std::less<>> kScriptExtensions = {".js", ".ts", ".jsx", ".mjs", ".tsx"};
// Extensions whose lines count toward a directory's estimated size; a file of any other extension
// adds nothing.
const std::set<std::string, std::less<>> kLocExtensions = {".py",   ".js", ".ts", ".jsx", ".tsx",
                                                           ".java", ".go", ".rb", ".cs"};

// The keywords are lower-case, so `lowered` must already be lower-cased; matching is by substring,
// so "useraccounts" matches the user domain through "user".
bool any_keyword_in(const DomainPattern& domain, const std::string& lowered) {
  return std::any_of(domain.keywords.begin(), domain.keywords.end(),
                     [&](const std::string& k) { return text::contains(lowered, k); });
}

// Capitalizes only the first character: "order" gives "OrderDomain".
std::string domain_name(const std::string& key) {
  return text::upper(key.substr(0, 1)) + key.substr(1) + "Domain";
}

// Drops repeats but keeps the first-seen order, unlike copying into a set.
std::vector<std::string> distinct(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const std::string& item : items) {
    if (seen.insert(item).second) out.push_back(item);
  }
  return out;
}

void append_strings(std::vector<std::string>& out, const Json& list) {
  for (const Json& item : list) out.push_back(item.get<std::string>());
}

// Picks the candidate with the highest score, the first in table order among equals.
template <typename Score>
std::optional<std::size_t> best_domain(const std::vector<Score>& scores) {
  // A strict ">" keeps the earlier index on a tie, and a score of 0 never wins: scores {0, 2, 2}
  // give index 1, and all zeros give nullopt, meaning the file belongs to no domain.
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    if (scores[i].score > 0 && (!best || scores[i].score > scores[*best].score)) best = i;
  }
  return best;
}

// One lower-cased copy per name, in the same order, so index i still pairs with the original name
// at i.
std::vector<std::string> lowered_all(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string& name : names) out.push_back(python_lower(name));
  return out;
}

// The running score of one file against one domain; entities and operations hold only the names
// that matched exactly.
struct FileScore {
  double score = 0;
  std::vector<std::string> entities, operations;
};

}  // namespace

// Built once on first call. The order matters: a domain's position is the index stored in
// ScoredFile, decides its bit range in FirstKeywords, and breaks ties in best_domain and in
// analyze_directory. Each entry gives the key, the lower-case keywords, the entity class names and
// the operation function names. Some keywords ("item", "event", "tracking") appear under two
// domains and score for both.
const std::vector<DomainPattern>& DOMAIN_PATTERNS() {
  static const std::vector<DomainPattern> patterns = {
      {"user",
       {"user", "account", "profile", "auth", "login", "signup", "session", "permission", "role", "identity",
        "credential", "password"},
       {"User", "Account", "Profile", "Session", "Role", "Permission"},
       {"authenticate", "authorize", "register", "login", "logout"}},
      {"order",
       {"order", "purchase", "cart", "checkout", "basket", "item", "line_item", "quantity", "subtotal",
        "total", "invoice", "receipt"},
       {"Order", "Cart", "OrderItem", "Invoice", "Receipt"},
       {"place_order", "add_to_cart", "checkout", "calculate_total"}},
      {"payment",
       {"payment", "transaction", "charge", "refund", "billing", "credit", "debit", "wallet", "balance",
        "currency", "fee", "commission"},
       {"Payment", "Transaction", "Wallet", "Invoice", "Refund"},
       {"process_payment", "refund", "charge", "transfer", "withdraw"}},
      {"product",
       {"product", "item", "catalog", "inventory", "stock", "sku", "category", "brand", "variant", "price",
        "discount", "promotion"},
       {"Product", "Category", "Inventory", "Price", "Variant"},
       {"add_product", "update_stock", "apply_discount", "search_products"}},
      {"shipping",
       {"shipping", "delivery", "fulfillment", "tracking", "carrier", "package", "address", "warehouse",
        "dispatch", "logistics"},
       {"Shipment", "Package", "Address", "Carrier", "Warehouse"},
       {"ship_order", "track_package", "calculate_shipping", "dispatch"}},
      {"customer",
       {"customer", "client", "contact", "lead", "prospect", "crm", "support", "ticket", "feedback", "review",
        "rating"},
       {"Customer", "Contact", "Lead", "Ticket", "Review"},
       {"create_ticket", "submit_review", "contact_support"}},
      {"notification",
       {"notification", "email", "sms", "message", "alert", "template", "broadcast", "push", "webhook",
        "event"},
       {"Notification", "Message", "Template", "Event", "Subscription"},
       {"send_notification", "subscribe", "unsubscribe", "broadcast"}},
      {"analytics",
       {"analytics", "metric", "report", "dashboard", "statistics", "kpi", "chart", "graph", "insight",
        "tracking", "event"},
       {"Report", "Metric", "Dashboard", "Event", "Insight"},
       {"generate_report", "track_event", "calculate_metrics"}},
  };
  return patterns;
}

namespace {

// Which of every domain's first five keywords a lower-cased text holds, bit 5 * domain + k for
// its keyword k: found in one pass over the text (candidates by their first two letters) rather
// than one search through the whole text per keyword.
class FirstKeywords {
 public:
  // Keyword k of domain d takes bit 5 * d + k, so "order" (first keyword of the second domain)
  // takes bit 5. The eight domains use 40 bits, and the layout fits a 64-bit mask only while there
  // are at most twelve domains.
  FirstKeywords() {
    const auto& domains = DOMAIN_PATTERNS();
    for (std::size_t d = 0; d < domains.size(); ++d)
      for (std::size_t k = 0; k < 5 && k < domains[d].keywords.size(); ++k) {
        const std::string& word = domains[d].keywords[k];
        const std::size_t bit = 5 * d + k;
        // all_ holds every assigned bit, so `in` can stop scanning once every keyword has been
        // seen.
        all_ |= std::uint64_t{1} << bit;
        // A word shorter than two characters has no leading pair to group it by, so `in` searches
        // for it directly.
        if (word.size() < 2) {
          short_words_.emplace_back(word, bit);
          continue;
        }
        // Group numbers are stored one-based so that 0 in group_of_ can mean "no keyword starts
        // with this pair".
        std::uint8_t& group = group_of_[pair_of(word[0], word[1])];
        if (group == 0) {
          groups_.emplace_back();
          group = static_cast<std::uint8_t>(groups_.size());
        }
        groups_[group - 1].emplace_back(word, bit);
      }
  }

  // One pass over the text: at each position the two bytes there select the only keywords worth
  // comparing, and a keyword already found is not compared again.
  std::uint64_t in(std::string_view text) const {
    std::uint64_t found = 0;
    for (const auto& [word, bit] : short_words_)
      if (text.find(word) != std::string_view::npos) found |= std::uint64_t{1} << bit;
    // string_view::substr clamps the count at the end of the text, so a keyword longer than the
    // rest of the text simply fails to compare equal.
    for (std::size_t i = 0; i + 1 < text.size() && found != all_; ++i) {
      const std::uint8_t group = group_of_[pair_of(text[i], text[i + 1])];
      if (group == 0) continue;
      for (const auto& [word, bit] : groups_[group - 1])
        if (!(found >> bit & 1) && text.substr(i, word.size()) == word) found |= std::uint64_t{1} << bit;
    }
    return found;
  }

  /// 0.5 for each of the domain's first five keywords among `found`.
  static double score(std::uint64_t found, std::size_t domain) {
    // The five bits of the domain are shifted down and masked with 0x1F; for the user domain a
    // text holding "user" and "login" sets bits 0 and 4, so the score is 0.5 * 2 = 1.0.
    return 0.5 * std::popcount((found >> (5 * domain)) & 0x1F);
  }

 private:
  // Casting through unsigned char keeps bytes of 0x80 and above from sign-extending, so the index
  // stays within the 65536 entries of group_of_.
  static std::size_t pair_of(char a, char b) {
    return static_cast<std::size_t>(static_cast<unsigned char>(a)) << 8 | static_cast<unsigned char>(b);
  }
  std::uint64_t all_ = 0;
  // One entry per possible byte pair, each 0 or a one-based index into groups_.
  std::vector<std::uint8_t> group_of_ = std::vector<std::uint8_t>(1 << 16);
  std::vector<std::vector<std::pair<std::string, std::size_t>>> groups_;
  std::vector<std::pair<std::string, std::size_t>> short_words_;
};

// The table is built once on first use and shared by all later calls; the text must already be
// lower-cased.
std::uint64_t first_keywords_in(std::string_view lowered_text) {
  static const FirstKeywords table;
  return table.in(lowered_text);
}

struct ScoredFile {
  std::size_t domain = 0;  // position in DOMAIN_PATTERNS()
  FileScore score;
};

// The best domain of a Python file and its score; throws when it cannot be read or parsed.
std::optional<ScoredFile> score_python_file(SourceCache& cache, const stdfs::path& file) {
  // Worked example for the user domain: a file with class "User" and function "login" scores 3 for
  // the exact entity, 2 for the exact operation and 1.0 for "user" and "login" in its text, 6.0 in
  // total.
  std::vector<std::string> classes, functions, modules;
  const syntax::PythonModule& module = cache.python(file);
  // The thrown Error reaches analyze_python_file_domain, which logs it and skips the file.
  if (!module.ok()) throw Error(module.error_message(), ErrorKind::parse);
  const std::string lowered_text = python_lower(cache.text(file));
  for (const auto& cls : module.classes()) classes.push_back(cls.name);
  for (const auto& function : module.functions()) {
    // Async functions are left out of the function scoring altogether.
    if (!function.is_async) functions.push_back(function.name);
  }
  for (const auto& import : module.imports()) {
    // Only the module of a "from ... import" statement is scored; plain imports add nothing.
    if (import.is_from && !import.module.empty()) modules.push_back(import.module);
  }
  // Each name is lower-cased once, not once per domain.
  const std::vector<std::string> lowered_classes = lowered_all(classes),
                                 lowered_functions = lowered_all(functions),
                                 lowered_modules = lowered_all(modules);
  const std::uint64_t keywords = first_keywords_in(lowered_text);
  std::vector<FileScore> scores;
  for (const DomainPattern& domain : DOMAIN_PATTERNS()) {
    FileScore s;
    // Exact, case-sensitive entity names score 3 and are recorded; otherwise a keyword inside the
    // lower-cased name scores 1, and a class counts only once per domain.
    for (std::size_t i = 0; i < classes.size(); ++i) {
      const std::string& name = classes[i];
      if (std::find(domain.entities.begin(), domain.entities.end(), name) != domain.entities.end()) {
        s.score += 3;
        s.entities.push_back(name);
      } else if (any_keyword_in(domain, lowered_classes[i])) {
        s.score += 1;
      }
    }
    // Exact operation names score 2 and are recorded; otherwise a keyword inside the lower-cased
    // name scores 1.
    for (std::size_t i = 0; i < functions.size(); ++i) {
      const std::string& name = functions[i];
      if (std::find(domain.operations.begin(), domain.operations.end(), name) != domain.operations.end()) {
        s.score += 2;
        s.operations.push_back(name);
      } else if (any_keyword_in(domain, lowered_functions[i])) {
        s.score += 1;
      }
    }
    // Each imported module name containing any keyword of the domain adds 1.
    for (const std::string& name : lowered_modules) s.score += any_keyword_in(domain, name) ? 1 : 0;
    s.score += FirstKeywords::score(keywords, scores.size());  // scores.size(): the domain's position
    scores.push_back(std::move(s));
  }
  auto best = best_domain(scores);
  if (!best) return std::nullopt;
  return ScoredFile{*best, std::move(scores[*best])};
}

// The best domain of a script file and its score; throws when it cannot be read. Class and
// function names come from the syntax tree, so words in comments and strings are not names.
std::optional<ScoredFile> score_script_file(SourceCache& cache, const stdfs::path& file) {
  // Unlike Python scoring, entity names match case-insensitively, operations match as substrings,
  // no matched names are recorded and imports are not scored: a function "handleCheckout" lowers
  // to "handlecheckout", which contains "checkout", so it adds 2 to the order domain.
  const std::string& content = cache.text(file);
  const syntax::ScriptModule& module = cache.script(file);
  std::vector<std::string> classes, functions;
  for (const syntax::ScriptClass& cls : module.classes()) classes.push_back(cls.name);
  for (const syntax::ScriptFunction& function : module.functions()) functions.push_back(function.name);
  const std::string lowered_text = python_lower(content);
  const std::vector<std::string> lowered_classes = lowered_all(classes),
                                 lowered_functions = lowered_all(functions);
  const std::uint64_t keywords = first_keywords_in(lowered_text);
  std::vector<FileScore> scores;
  for (const DomainPattern& domain : DOMAIN_PATTERNS()) {
    FileScore s;
    const std::vector<std::string> lowered_entities = lowered_all(domain.entities);
    // A class matching an entity scores 3, else 1 if it holds a keyword, else 0.
    for (const std::string& lowered : lowered_classes) {
      const bool entity =
          std::find(lowered_entities.begin(), lowered_entities.end(), lowered) != lowered_entities.end();
      s.score += entity ? 3 : any_keyword_in(domain, lowered) ? 1 : 0;
    }
    // A function containing any operation name scores 2, else 1 if it holds a keyword, else 0.
    for (const std::string& lowered : lowered_functions) {
      const bool operation = std::any_of(domain.operations.begin(), domain.operations.end(),
                                         [&](const std::string& o) { return text::contains(lowered, o); });
      s.score += operation ? 2 : any_keyword_in(domain, lowered) ? 1 : 0;
    }
    s.score += FirstKeywords::score(keywords, scores.size());  // scores.size(): the domain's position
    scores.push_back(std::move(s));
  }
  auto best = best_domain(scores);
  if (!best) return std::nullopt;
  return ScoredFile{*best, std::move(scores[*best])};
}

// Counted lines of one file for the size estimate; throws Error when it cannot be read or decoded.
const FileDigest<std::int64_t>& lines_digest() {
  // A line counts when, after trimming, it is not empty and does not start with '#': "  # note",
  // "" and "x = 1" count as 1. Lines starting with other comment markers still count.
  static const FileDigest<std::int64_t> digest{
      "domain.lines", [](const stdfs::path& file) { return kLocExtensions.count(extension_of(file)) > 0; },
      [](SourceCache& cache, const stdfs::path& file) {
        std::int64_t total = 0;
        for_each_trimmed_line(cache.text(file), [&](std::string_view line) {
          // line is already trimmed, so line[0] is its first non-blank character.
          if (!line.empty() && line[0] != '#') ++total;
        });
        return total;
      }};
  return digest;
}

const FileDigest<std::optional<ScoredFile>>& python_score_digest() {
  static const FileDigest<std::optional<ScoredFile>> digest{
      "domain.python_score",
      [](const stdfs::path& file) {
        return extension_of(file) == ".py" &&
               !has_path_component(file, {"test", "__pycache__"});  // else never asked for
      },
      score_python_file};
  return digest;
}

// The filter matches the one in analyze_code_content's script pass, so every file that pass asks
// about is one the digest accepts.
const FileDigest<std::optional<ScoredFile>>& script_score_digest() {
  static const FileDigest<std::optional<ScoredFile>> digest{
      "domain.script_score",
      [](const stdfs::path& file) {
        return kScriptExtensions.count(extension_of(file)) > 0 &&
               !has_path_component(file, {"node_modules", "test"});
      },
      score_script_file};
  return digest;
}

// The aggregate roots of one Python file: class name and related entities.
using Aggregates = std::vector<std::pair<std::string, std::vector<std::string>>>;
// Excludes only "test" components, matching the filter in identify_aggregates.
const FileDigest<Aggregates>& aggregates_digest() {
  static const FileDigest<Aggregates> digest{
      "domain.aggregates",
      [](const stdfs::path& file) {
        return extension_of(file) == ".py" && !has_path_component(file, {"test"});
      },
      [](SourceCache& cache, const stdfs::path& file) {
        const syntax::PythonModule& module = cache.python(file);
        if (!module.ok()) throw Error(module.error_message(), ErrorKind::parse);
        // A local DomainAnalyzer is used only for its two const class rules, which read nothing
        // but the class passed in.
        const DomainAnalyzer rules;
        Aggregates found;
        for (const syntax::PythonClass& cls : module.classes())
          if (rules.is_aggregate_root(cls)) found.emplace_back(cls.name, rules.find_related_entities(cls));
        return found;
      }};
  return digest;
}

}  // namespace

// The four per-file digests used here, so a caller can compute them all in one prefetch before
// detect_boundaries.
std::vector<AnyFileDigest> DomainAnalyzer::file_digests() {
  return {lines_digest(), python_score_digest(), script_score_digest(), aggregates_digest()};
}

// True for every extension a digest or directory scan here looks at; ".mjs" is reached only
// through kScriptExtensions.
bool DomainAnalyzer::reads(const stdfs::path& file) {
  const std::string_view extension = extension_of(file);
  return extension == ".py" || extension == ".js" || kLocExtensions.count(extension) ||
         kScriptExtensions.count(extension);
}

DomainAnalyzer::DomainAnalyzer(std::shared_ptr<SourceCache> cache) : cache_(std::move(cache)) {}

Json DomainAnalyzer::detect_boundaries(const stdfs::path& source_path) {
  // For the run, cache_ holds the result of cache_or_fresh, so each step below passes that same
  // pointer to its own cache_or_fresh call; the Restore guard puts the caller's pointer back on
  // return or on exception.
  auto previous = cache_;
  cache_ = cache_or_fresh(cache_);
  struct Restore {
    DomainAnalyzer* self;
    std::shared_ptr<SourceCache> cache;
    ~Restore() { self->cache_ = std::move(cache); }
  } restore{this, std::move(previous)};

  Json directories = analyze_directory_structure(source_path);
  Json content = analyze_code_content(source_path);
  Json aggregates = identify_aggregates(source_path);
  Json combined = calculate_confidence_scores(combine_domain_analyses(directories, content, aggregates));
  // Highest confidence first; stable_sort keeps combine order among equal confidences, so
  // directory-based boundaries stay ahead of content-only ones with the same value.
  std::vector<Json> sorted(combined.begin(), combined.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const Json& a, const Json& b) {
    return a["confidence"].get<double>() > b["confidence"].get<double>();
  });
  boundaries = Json(sorted);
  return boundaries;
}

// Judges the root's direct subdirectories and then the subdirectories of each kContainers
// directory found in the root. A container such as "src" is therefore judged once as a root child
// and its children again, so a tree can yield several findings of one type. Only a failure to list
// the root itself is raised, as a file error.
Json DomainAnalyzer::analyze_directory_structure(const stdfs::path& source_path) {
  Json findings = Json::array();
  DirectoryListing root;
  try {
    root = list_directory(source_path, true);
  } catch (const stdfs::filesystem_error& e) {
    throw file_error(source_path.string(), e.code().message());
  }
  for (const stdfs::path& directory : root.directories) {
    // Hidden directories are skipped only at the root level, not inside container directories.
    if (directory.filename().string().starts_with(".")) continue;
    Json finding = analyze_directory(directory);
    if (!finding.is_null()) findings.push_back(std::move(finding));
  }
  for (const std::string& container : kContainers) {
    std::error_code ec;
    if (!stdfs::is_directory(source_path / container, ec)) continue;
    DirectoryListing inner;
    try {
      inner = list_directory(source_path / container, true);
    } catch (const stdfs::filesystem_error&) {
      continue;
    }
    for (const stdfs::path& directory : inner.directories) {
      Json finding = analyze_directory(directory);
      if (!finding.is_null()) findings.push_back(std::move(finding));
    }
  }
  return findings;
}

// Scores the directory name (2 when it contains a keyword) plus 1 for each keyword inside each of
// up to ten file stems. The first domain in table order reaching 2 wins, not the highest. Example:
// "accounts" contains "account", so it is a user finding at once; a directory holding cart.py and
// checkout.py gets 1 + 1 for the order domain. Failing every domain, a directory with more than
// 100 counted lines becomes a "generic" finding with score 1; otherwise the result is null.
Json DomainAnalyzer::analyze_directory(const stdfs::path& directory) {
  const std::string name = directory.filename().string();
  const std::string lowered = python_lower(name);
  std::vector<stdfs::path> files;
  const auto cache = cache_or_fresh(cache_);
  const std::span<const stdfs::path> all = cache->files_under(directory);
  // All ".py" files are gathered before any ".js" file, so with more than ten files the Python
  // ones fill the cap first.
  for (const char* suffix : {".py", ".js"}) {
    for (const stdfs::path& file : all) {
      if (file.native().ends_with(suffix)) files.push_back(file);
    }
  }
  // At most ten stems take part in the keyword count.
  if (files.size() > 10) files.resize(10);
  std::vector<std::string> stems;
  for (const stdfs::path& file : files) stems.push_back(python_lower(file.stem().string()));

  auto finding = [&](std::string finding_name, const std::string& type, std::int64_t score,
                     std::int64_t loc) {
    Json f = Json::object();
    f["name"] = std::move(finding_name);
    f["type"] = type;
    f["path"] = directory.string();
    f["score"] = score;
    f["components"] = Json::array({name});
    f["estimated_loc"] = loc;
    return f;
  };
  // Every keyword found in a stem counts, so one stem can add several points.
  for (const DomainPattern& domain : DOMAIN_PATTERNS()) {
    std::int64_t score = any_keyword_in(domain, lowered) ? 2 : 0;
    for (const std::string& stem : stems) {
      for (const std::string& keyword : domain.keywords) score += text::contains(stem, keyword) ? 1 : 0;
    }
    if (score >= 2) return finding(domain_name(domain.key), domain.key, score, estimate_loc(directory));
  }
  // This call recounts the directory only when no domain matched; a matching domain counts it in
  // its own return.
  const std::int64_t loc = estimate_loc(directory);
  if (loc > 100) return finding(python_capitalize(name) + "Domain", "generic", 1, loc);
  return nullptr;
}

// Adds the digest line counts of the files files_under lists for the directory, keeping only
// regular files with a kLocExtensions extension; a file whose count throws Error adds 0 and does
// not stop the total.
std::int64_t DomainAnalyzer::estimate_loc(const stdfs::path& directory) {
  auto cache = cache_or_fresh(cache_);
  std::int64_t total = 0;
  for (const stdfs::path& file : cache->files_under(directory)) {
    std::error_code ec;
    if (!kLocExtensions.count(extension_of(file)) || !stdfs::is_regular_file(file, ec)) continue;
    try {
      total += cache->digest(file, lines_digest());
    } catch (const Error&) {
    }
  }
  return total;
}

// Groups file entries by domain key (Python files first, then script files) and records each
// file's full path under file_domains. A file whose best score is 0 or that fails to load appears
// nowhere.
Json DomainAnalyzer::analyze_code_content(const stdfs::path& source_path) {
  Json findings = Json::object();
  auto cache = cache_or_fresh(cache_);
  const std::span<const stdfs::path> files = cache->files_under(source_path);
  // The domain moves from the entry into the map key, so grouped entries carry only file, score
  // and, for Python, entities and operations.
  auto record = [&](const stdfs::path& file, Json entry) {
    const std::string domain = entry["domain"].get<std::string>();
    entry.erase("domain");
    file_domains[file.string()] = domain;
    if (!findings.contains(domain)) findings[domain] = Json::array();
    findings[domain].push_back(std::move(entry));
  };
  for (const stdfs::path& file : files) {
    if (!file.native().ends_with(".py") || has_path_component(file, {"test", "__pycache__"})) continue;
    Json entry = analyze_python_file_domain(file, relative_path_text(file, source_path));
    if (!entry.is_null()) record(file, std::move(entry));
  }
  for (const stdfs::path& file : files) {
    if (!kScriptExtensions.count(extension_of(file)) || has_path_component(file, {"node_modules", "test"}))
      continue;
    Json entry = analyze_javascript_file_domain(file, relative_path_text(file, source_path));
    if (!entry.is_null()) record(file, std::move(entry));
  }
  return findings;
}

// Any exception from reading, parsing or scoring is logged as a warning and turned into a null
// entry, so one bad file never stops the pass.
Json DomainAnalyzer::analyze_python_file_domain(const stdfs::path& file, const std::string& relative) {
  auto cache = cache_or_fresh(cache_);
  const std::optional<ScoredFile>* scored = nullptr;
  try {
    scored = &cache->digest(file, python_score_digest());
  } catch (const std::exception& e) {
    logger().warning("Failed to analyze " + file.string() + ": " + e.what());
    return nullptr;
  }
  // nullopt means no domain scored above 0.
  if (!*scored) return nullptr;
  const ScoredFile& best = **scored;
  Json entry = Json::object();
  entry["domain"] = DOMAIN_PATTERNS()[best.domain].key;
  entry["file"] = relative;
  entry["score"] = best.score.score;
  entry["entities"] = best.score.entities;
  entry["operations"] = best.score.operations;
  return entry;
}

// Script entries carry no "entities" or "operations" keys; combine_domain_analyses checks for them
// before reading.
Json DomainAnalyzer::analyze_javascript_file_domain(const stdfs::path& file, const std::string& relative) {
  auto cache = cache_or_fresh(cache_);
  const std::optional<ScoredFile>* scored = nullptr;
  try {
    scored = &cache->digest(file, script_score_digest());
  } catch (const std::exception& e) {
    logger().warning("Failed to analyze " + file.string() + ": " + e.what());
    return nullptr;
  }
  if (!*scored) return nullptr;
  const ScoredFile& best = **scored;
  Json entry = Json::object();
  entry["domain"] = DOMAIN_PATTERNS()[best.domain].key;
  entry["file"] = relative;
  entry["score"] = best.score.score;
  return entry;
}

// Lists every aggregate root of every non-test Python file, with its relative path; a file that
// fails is logged and skipped. The list is also kept in aggregate_roots.
Json DomainAnalyzer::identify_aggregates(const stdfs::path& source_path) {
  auto cache = cache_or_fresh(cache_);
  Json aggregates = Json::array();
  for (const stdfs::path& file : cache->files_under(source_path)) {
    if (!file.native().ends_with(".py") || has_path_component(file, {"test"})) continue;
    try {
      for (const auto& [name, entities] : cache->digest(file, aggregates_digest())) {
        aggregates.push_back(Json{{"name", name},
                                  {"file", relative_path_text(file, source_path)},
                                  {"type", "aggregate_root"},
                                  {"entities", entities}});
      }
    } catch (const std::exception& e) {
      logger().warning("Failed to identify aggregates in " + file.string() + ": " + e.what());
    }
  }
  aggregate_roots = aggregates;
  return aggregates;
}

// Either the name holds a mark, or the class has an attribute whose lower-cased target contains
// "id" (such as "order_id") together with more than three methods: such a class with four methods
// qualifies, with three it does not.
bool DomainAnalyzer::is_aggregate_root(const syntax::PythonClass& cls) const {
  for (const std::string& mark : kAggregateMarks) {
    if (text::contains(cls.name, mark)) return true;
  }
  // Attributes without a target are ignored.
  const bool has_id = std::any_of(cls.attributes.begin(), cls.attributes.end(), [](const auto& attribute) {
    return !attribute.target.empty() && text::contains(python_lower(attribute.target), "id");
  });
  return has_id && cls.methods.size() > 3;
}

// Only attributes annotated with a subscript whose base is exactly "List" or "Set" count:
// "List[OrderItem]" gives "OrderItem"; "list" or "Dict" add nothing.
std::vector<std::string> DomainAnalyzer::find_related_entities(const syntax::PythonClass& cls) const {
  std::vector<std::string> entities;
  for (const auto& attribute : cls.attributes) {
    if (attribute.subscript_base == "List" || attribute.subscript_base == "Set")
      entities.push_back(attribute.subscript_argument);
  }
  return entities;
}

// Every directory finding becomes a boundary starting at 0.5. Content domains with no directory
// boundary become boundaries only with at least two files. Example: an order directory with 4
// order files and 1 aggregate in a matching path gets 0.5 + 0.2 + 0.1 = 0.8.
Json DomainAnalyzer::combine_domain_analyses(const Json& directory_findings, const Json& content_findings,
                                             const Json& aggregates) const {
  Json result = Json::array();
  std::set<std::string> types;
  for (const Json& finding : directory_findings) {
    const std::string type = finding["type"].get<std::string>();
    double confidence = 0.5;
    std::vector<std::string> files, entities, operations, found_aggregates;
    // A "generic" finding never matches, since content keys are domain keys. Every directory
    // finding of one type takes all the content entries of that type, wherever those files lie.
    if (content_findings.contains(type)) {
      const Json& entries = content_findings[type];
      for (const Json& entry : entries) {
        files.push_back(entry["file"].get<std::string>());
        if (entry.contains("entities")) append_strings(entities, entry["entities"]);
        if (entry.contains("operations")) append_strings(operations, entry["operations"]);
      }
      confidence += std::min(0.3, static_cast<double>(entries.size()) * 0.05);
    }
    // An aggregate counts when its relative path contains a component name as a substring; each
    // adds 0.1 with no cap here, and the clamp comes in calculate_confidence_scores.
    for (const Json& aggregate : aggregates) {
      const std::string file = aggregate["file"].get<std::string>();
      const bool inside =
          std::any_of(finding["components"].begin(), finding["components"].end(),
                      [&](const Json& c) { return text::contains(file, c.get<std::string>()); });
      if (!inside) continue;
      found_aggregates.push_back(aggregate["name"].get<std::string>());
      confidence += 0.1;
    }
    Json boundary = Json::object();
    boundary["name"] = finding["name"];
    boundary["type"] = type;
    boundary["components"] = finding["components"];
    boundary["estimated_loc"] = finding["estimated_loc"];
    boundary["confidence"] = confidence;
    boundary["files"] = files;
    boundary["aggregates"] = distinct(found_aggregates);
    boundary["entities"] = distinct(entities);
    boundary["operations"] = distinct(operations);
    result.push_back(std::move(boundary));
    types.insert(type);
  }
  // Two files give confidence 0.2, and seven or more reach the 0.7 cap.
  for (const auto& [type, entries] : content_findings.items()) {
    if (types.count(type) || entries.size() < 2) continue;
    std::vector<std::string> files, components, entities, operations;
    for (const Json& entry : entries) {
      const std::string file = entry["file"].get<std::string>();
      files.push_back(file);
      // The text before the first '/', or the whole path for a file in the root.
      components.push_back(file.substr(0, file.find('/')));
      if (entry.contains("entities")) append_strings(entities, entry["entities"]);
      if (entry.contains("operations")) append_strings(operations, entry["operations"]);
    }
    Json boundary = Json::object();
    boundary["name"] = domain_name(type);
    boundary["type"] = type;
    boundary["components"] = distinct(components);
    boundary["files"] = files;
    boundary["entities"] = distinct(entities);
    boundary["operations"] = distinct(operations);
    boundary["aggregates"] = Json::array();
    // With no directory to count, size is estimated as 100 lines per file: three files give 300.
    boundary["estimated_loc"] = static_cast<std::int64_t>(100 * entries.size());
    boundary["confidence"] = std::min(0.7, 0.1 * static_cast<double>(entries.size()));
    result.push_back(std::move(boundary));
    types.insert(type);
  }
  return result;
}

// Size adjusts confidence: 500 to 5000 lines +0.1, below 100 -0.2, above 10000 -0.1, and no change
// between. Then +0.15 for any aggregate, +0.1 for three or more entities, +0.1 for five or more
// operations, clamped to [0.1, 1.0]. Example: 0.8 with 1200 lines and one aggregate gives 1.05,
// clamped to 1.0.
Json DomainAnalyzer::calculate_confidence_scores(Json boundaries_in) const {
  for (Json& boundary : boundaries_in) {
    double confidence = boundary["confidence"].get<double>();
    const std::int64_t loc = boundary["estimated_loc"].get<std::int64_t>();
    // Sizes from 100 to 499 and from 5001 to 10000 fall through every branch unchanged.
    if (loc >= 500 && loc <= 5000)
      confidence += 0.1;
    else if (loc < 100)
      confidence -= 0.2;
    else if (loc > 10000)
      confidence -= 0.1;
    if (!boundary["aggregates"].empty()) confidence += 0.15;
    if (boundary["entities"].size() >= 3) confidence += 0.1;
    if (boundary["operations"].size() >= 5) confidence += 0.1;
    boundary["confidence"] = std::clamp(confidence, 0.1, 1.0);
    boundary["reasoning"] = generate_boundary_reasoning(boundary);
  }
  return boundaries_in;
}

// Parts join in a fixed order with "; ": an order boundary with one aggregate and 1200 lines gives
// "Contains 1 aggregate root(s); Substantial codebase (1200 LOC); Matches order domain pattern".
std::string DomainAnalyzer::generate_boundary_reasoning(const Json& boundary) const {
  std::vector<std::string> parts;
  if (!boundary["aggregates"].empty())
    parts.push_back("Contains " + std::to_string(boundary["aggregates"].size()) + " aggregate root(s)");
  if (!boundary["entities"].empty())
    parts.push_back("Manages " + std::to_string(boundary["entities"].size()) + " entities");
  if (!boundary["operations"].empty())
    parts.push_back("Implements " + std::to_string(boundary["operations"].size()) + " domain operations");
  const std::int64_t loc = boundary["estimated_loc"].get<std::int64_t>();
  if (loc > 1000) parts.push_back("Substantial codebase (" + std::to_string(loc) + " LOC)");
  // Only generic boundaries skip this part, so the fallback text appears only for a generic
  // boundary with no aggregates, entities or operations and at most 1000 lines.
  if (boundary["type"] != "generic")
    parts.push_back("Matches " + boundary["type"].get<std::string>() + " domain pattern");
  return parts.empty() ? "Identified based on structure and naming" : text::join(parts, "; ");
}

}  // namespace orvane::zelkora
