/*
 * Checks a directory of .tf files and reads Terraform's JSON outputs, returning plain JSON reports
 * that record the problems found. check_syntax parses each file and adds pattern warnings for
 * files that parse. check_best_practices looks at which files exist, the text of provider.tf, and
 * file sizes. analyze_plan counts a plan's resource changes and lists risks, and validate_state
 * reads a state file's header and tainted instances. Errors are thrown where the run itself cannot
 * go on, such as nesting too deep to parse, a changed plan entry lacking a required member, or a
 * state that is not a JSON object.
 */
#include "terraform/validator.h"

#include <re2/re2.h>

#include <cstdio>
#include <string>

#include "core/error.h"
#include "core/fs.h"
#include "core/input_limit.h"
#include "syntax/hcl_syntax.h"

namespace orvane::terraform {
namespace {

// These names must exist directly in the checked directory; each one that is absent becomes a
// missing_file issue.
const char* const kRequiredFiles[] = {"provider.tf", "variables.tf", "outputs.tf"};
// A file with more lines than this gets a splitting suggestion; a file of exactly 1000 lines does
// not.
constexpr int kMaxLines = 1000;
// Modules are suggested only above this many .tf files and only when no modules entry exists; ten
// files pass.
constexpr std::size_t kMaxFilesWithoutModules = 10;
// When a plan deletes a resource of one of these exact types, it also gets a critical_deletion
// risk.
const char* const kHighRiskTypes[] = {"aws_db_instance", "aws_rds_cluster", "aws_elasticache_cluster",
                                      "aws_vpc",         "aws_subnet",      "aws_route_table"};

struct Pattern {
  const char* pattern;
  const char* message;
};

// Each pattern that matches anywhere in a file gives one warning, however often it occurs; a file
// with two CIDR blocks gets a single CIDR warning, which carries the pattern.
const Pattern kHardCoded[] = {
    {R"(\d+\.\d+\.\d+\.\d+/\d+)", "CIDR blocks should be variables"},
    {R"(ami-[a-z0-9]+)", "AMI IDs should be variables or data sources"},
    {R"(arn:aws:[^"]+)", "ARNs should be variables or data sources"},
};

// These warnings get a "Deprecated syntax: " prefix in file_warnings and, unlike those from
// kHardCoded, carry no pattern member.
const Pattern kDeprecated[] = {
    {R"(provider.*version.*=)", "Use required_providers block instead"},
    {R"(lifecycle.*prevent_destroy)", "Use prevent_destroy under lifecycle block"},
    {R"(\$\{var\.)", "Use var. without interpolation syntax"},
};

// RE2's "." stops at "\n", so each deprecated pattern matches within one line; RE2 also keeps a
// hostile file from making the search take exponential time.
bool occurs(const std::string& text, const char* pattern) {
  // The pattern is compiled on each call; PartialMatch accepts a match anywhere in the text, not
  // only one covering the whole text.
  const RE2 re(pattern);
  return RE2::PartialMatch(text, re);
}

int count_lines(const std::string& text) {
  // Counts line feeds plus one for a last line that has none: "a\nb" and "a\nb\n" both give 2, and
  // empty text gives 0.
  if (text.empty()) return 0;
  int lines = 0;
  for (const char c : text) lines += c == '\n';
  return text.back() == '\n' ? lines : lines + 1;
}

std::string path_text(const std::filesystem::path& dir, const std::filesystem::path& file) {
  // Reports join the directory with the bare file name, so paths read the same in check_syntax and
  // check_best_practices.
  return (dir / file.filename()).string();
}

// Throws naming the first byte that does not belong to a well-formed UTF-8 sequence.
void require_utf8(const std::string& s) {
  // line and line_start track the position reported on failure; the column counts bytes from the
  // line start, not characters.
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t length = 0;
    char32_t cp = 0;
    // The lead byte fixes the sequence length; bytes 0x80 to 0xC1 and 0xF5 to 0xFF leave the
    // length at 0 and fail at once, since 0xC0 and 0xC1 could only start overlong two-byte forms.
    if (c < 0x80) {
      length = 1;
      cp = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      cp = c & 0x07;
    }
    // A sequence that runs past the end of the text also fails, for example a lone 0xE2 as the
    // last byte.
    bool ok = length > 0 && i + length <= s.size();
    for (std::size_t k = 1; ok && k < length; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      // Each continuation byte must have the form 10xxxxxx, and its low six bits extend the code
      // point.
      ok = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either.
    if (ok && length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    // F0 80 80 80 decodes to 0, below 0x10000, so it is overlong; F4 90 80 80 decodes to 0x110000,
    // past U+10FFFF; both fail.
    if (ok && length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ok = false;
    if (!ok) {
      char byte[8];
      // The failing lead byte is shown in hex, such as "0xFF", and the column is 1-based.
      std::snprintf(byte, sizeof byte, "0x%02X", c);
      throw Error(std::string("text is not valid UTF-8 (byte ") + byte + " at line " + std::to_string(line) +
                      ", column " + std::to_string(i - line_start + 1) + ")",
                  ErrorKind::parse);
    }
    // Only an ASCII line feed starts a new line; the loop reaches only lead bytes, and a
    // continuation byte can never equal '\n'.
    if (c == '\n') {
      ++line;
      line_start = i + 1;
    }
    i += length;
  }
}

// Called only for files that parse. A resource's name is the second label of its block, and
// resource blocks with fewer than two labels are skipped.
Json file_warnings(const std::string& path, const std::string& text, const syntax::HclBody& body) {
  Json warnings = Json::array();
  // Compiled once and shared by every call.
  static const RE2 naming("^[a-z][a-z0-9_]*$");
  for (const auto& block : body.blocks) {
    if (block.type != "resource" || block.labels.size() < 2) continue;
    const std::string& name = block.labels[1];
    // "web_server" passes, while "WebServer" and "1web" each give a warning.
    if (!RE2::FullMatch(name, naming)) {
      warnings.push_back({{"file", path},
                          {"warning", "Resource '" + name + "' doesn't follow naming convention"},
                          {"suggestion", "Use lowercase with underscores"}});
    }
  }
  for (const auto& p : kHardCoded) {
    if (occurs(text, p.pattern))
      warnings.push_back({{"file", path}, {"warning", p.message}, {"pattern", p.pattern}});
  }
  for (const auto& p : kDeprecated) {
    if (occurs(text, p.pattern)) {
      warnings.push_back({{"file", path}, {"warning", std::string("Deprecated syntax: ") + p.message}});
    }
  }
  return warnings;
}

// A member text as it reads in a message: strings without quotes, anything else as JSON.
std::string text_of(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// Matches only string items that are exactly equal, so an item such as "Create" or a number never
// counts.
bool contains_text(const Json& list, const char* wanted) {
  for (const auto& item : list) {
    if (item.is_string() && item.get<std::string>() == wanted) return true;
  }
  return false;
}

// Throws a parse error for the plan file that names the entry's index, such as
// "resource_changes[3] has no 'type'"; a member that is present may hold any JSON type.
const Json& required_member(const Json& entry, const char* key, std::size_t index,
                            const std::filesystem::path& file) {
  if (!entry.contains(key)) {
    throw file_error(file.string(), "resource_changes[" + std::to_string(index) + "] has no '" + key + "'",
                     ErrorKind::parse);
  }
  return entry.at(key);
}

// Entries whose change is a map with members; the others take part in neither pass.
bool has_change(const Json& entry) {
  // Entries that are not objects, lack a change, or have an empty change map are skipped by both
  // loops in analyze_plan and are never checked for required members.
  return entry.is_object() && entry.contains("change") && entry["change"].is_object() &&
         !entry["change"].empty();
}

Json actions_of(const Json& entry) {
  const Json& change = entry["change"];
  // A missing or non-array actions list reads as empty, so the entry falls into no counter but is
  // still listed in resources.
  return change.contains("actions") && change["actions"].is_array() ? change["actions"] : Json::array();
}

}  // namespace

std::vector<std::filesystem::path> terraform_files(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // A path that does not exist or is not a directory gives an empty list rather than an error.
  if (!std::filesystem::is_directory(dir, ec)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    // Only names ending in ".tf" are kept, so "main.tf.json" is skipped; files come in directory
    // iteration order, which the standard leaves unspecified.
    if (name.size() < 3 || name.compare(name.size() - 3, 3, ".tf") != 0) continue;
    // A directory whose name ends in .tf is skipped.
    if (entry.is_directory(ec)) continue;
    files.push_back(entry.path());
  }
  return files;
}

Json TerraformValidator::check_syntax(const std::filesystem::path& tf_dir) const {
  Json result = {{"valid", true},
                 {"errors", Json::array()},
                 {"warnings", Json::array()},
                 {"files_checked", Json::array()}};
  for (const auto& file : terraform_files(tf_dir)) {
    const std::string path = path_text(tf_dir, file);
    // Every file is listed as checked, including those that then fail to read, decode or parse.
    result["files_checked"].push_back(path);
    try {
      const std::string text = fs::read_file(file, fs::terraform_limit);
      // Invalid UTF-8 throws before the parser sees the text.
      require_utf8(text);
      const syntax::HclFile parsed = syntax::parse_hcl(text);
      // A parse error marks the run invalid and records its line; that file then gets no pattern
      // warnings.
      if (parsed.error) {
        result["valid"] = false;
        result["errors"].push_back({{"file", path},
                                    {"error", "Syntax error: " + syntax::describe(*parsed.error)},
                                    {"line", parsed.error->position.line}});
        continue;
      }
      for (auto& warning : file_warnings(path, text, parsed.body))
        result["warnings"].push_back(std::move(warning));
    } catch (const syntax::HclNestingError& e) {
      // Too deep to check at all: the run cannot do its work, which is no finding about the file.
      throw file_error(path, e.what(), ErrorKind::parse);
    } catch (const std::exception& e) {
      // Any other std::exception, such as a failed read, becomes an error entry without a line,
      // and checking continues with the next file.
      result["valid"] = false;
      result["errors"].push_back({{"file", path}, {"error", std::string("Failed to parse: ") + e.what()}});
    }
  }
  return result;
}

Json TerraformValidator::check_best_practices(const std::filesystem::path& tf_dir) const {
  Json issues = Json::array();
  Json suggestions = Json::array();
  for (const char* required : kRequiredFiles) {
    if (!std::filesystem::exists(tf_dir / required)) {
      issues.push_back({{"type", "missing_file"},
                        {"file", required},
                        {"severity", "warning"},
                        {"message", std::string("Best practice: ") + required + " should exist"}});
    }
  }
  // provider.tf gets only two substring checks, so any occurrence of "backend" or
  // "required_version" counts, even inside a comment.
  if (std::filesystem::exists(tf_dir / "provider.tf")) {
    const std::string provider = fs::read_file(tf_dir / "provider.tf", fs::terraform_limit);
    if (provider.find("backend") == std::string::npos) {
      issues.push_back({{"type", "missing_backend"},
                        {"severity", "warning"},
                        {"message", "Remote backend should be configured"}});
    }
    if (provider.find("required_version") == std::string::npos) {
      issues.push_back({{"type", "missing_version"},
                        {"severity", "warning"},
                        {"message", "Terraform version constraint should be specified"}});
    }
  }
  // The same file list is used for the line counts and for the modules check below.
  const auto files = terraform_files(tf_dir);
  for (const auto& file : files) {
    const int lines = count_lines(fs::read_file(file, fs::terraform_limit));
    if (lines > kMaxLines) {
      suggestions.push_back({{"file", path_text(tf_dir, file)},
                             {"message", "Consider splitting file (has " + std::to_string(lines) + " lines)"},
                             {"suggestion", "Use modules for better organization"}});
    }
  }
  // Any entry named modules, file or directory, turns the suggestion off; 11 .tf files and no
  // modules entry produce it.
  if (!std::filesystem::exists(tf_dir / "modules") && files.size() > kMaxFilesWithoutModules) {
    suggestions.push_back({{"message", "Consider using modules for better organization"},
                           {"suggestion", "Group related resources into modules"}});
  }
  // Only issues decide compliance; suggestions never make a directory non-compliant.
  const bool compliant = issues.empty();
  return {{"compliant", compliant}, {"issues", std::move(issues)}, {"suggestions", std::move(suggestions)}};
}

Json TerraformValidator::analyze_plan(const std::filesystem::path& plan_json_path) const {
  const Json plan = read_json_file(plan_json_path);
  Json summary = {{"create", 0}, {"update", 0}, {"delete", 0}, {"replace", 0}};
  Json risks = Json::array();
  Json resources = Json::array();
  // A plan without a resource_changes array is treated as having no changes, so every counter
  // stays at zero.
  const bool has_changes =
      plan.is_object() && plan.contains("resource_changes") && plan["resource_changes"].is_array();
  const Json changes = has_changes ? plan["resource_changes"] : Json::array();
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const Json& entry = changes[i];
    if (!has_change(entry)) continue;
    // The members are checked in this order, so the first one missing names the error.
    const Json& address = required_member(entry, "address", i, plan_json_path);
    const Json& type = required_member(entry, "type", i, plan_json_path);
    const Json& name = required_member(entry, "name", i, plan_json_path);
    const Json& provider = required_member(entry, "provider_name", i, plan_json_path);
    const Json actions = actions_of(entry);
    // Terraform writes a replacement as ["delete", "create"] or ["create", "delete"]: a resource
    // that goes away and comes back is a replacement, not a creation.
    const bool replaced = contains_text(actions, "replace") ||
                          (contains_text(actions, "create") && contains_text(actions, "delete"));
    // Replacement is tested first, so ["delete", "create"] counts once as replace and not as
    // create or delete; a list holding both create and update counts as create.
    if (replaced) {
      summary["replace"] = summary["replace"].get<int>() + 1;
      risks.push_back({{"type", "replacement"},
                       {"resource", address},
                       {"severity", "medium"},
                       {"message", "Resource will be replaced (possible downtime): " + text_of(address)}});
    } else if (contains_text(actions, "create")) {
      summary["create"] = summary["create"].get<int>() + 1;
    } else if (contains_text(actions, "update")) {
      summary["update"] = summary["update"].get<int>() + 1;
    } else if (contains_text(actions, "delete")) {
      // A plain deletion is a high risk; a deletion that is part of a replacement got the medium
      // replacement risk above instead.
      summary["delete"] = summary["delete"].get<int>() + 1;
      risks.push_back({{"type", "deletion"},
                       {"resource", address},
                       {"severity", "high"},
                       {"message", "Resource will be deleted: " + text_of(address)}});
    }
    // Every entry with a change is listed whatever its actions, including a no-op that no counter
    // takes.
    resources.push_back(
        {{"address", address}, {"type", type}, {"name", name}, {"actions", actions}, {"provider", provider}});
  }
  // This second pass adds critical risks after all others; a replaced high-risk resource, whose
  // actions include delete, gets both a replacement risk and a critical_deletion risk.
  for (const Json& entry : changes) {
    if (!has_change(entry) || !contains_text(actions_of(entry), "delete")) continue;
    // type is read here without the required-member check, because the first pass has already
    // thrown for any changed entry that lacks it.
    const std::string type = text_of(entry["type"]);
    for (const char* high_risk : kHighRiskTypes) {
      if (type != high_risk) continue;
      risks.push_back({{"type", "critical_deletion"},
                       {"resource", entry["address"]},
                       {"severity", "critical"},
                       {"message", "Critical infrastructure will be deleted: " + text_of(entry["address"])}});
    }
  }
  // cost_impact is always an empty object.
  return {{"summary", std::move(summary)},
          {"risks", std::move(risks)},
          {"cost_impact", Json::object()},
          {"resources", std::move(resources)}};
}

Json TerraformValidator::validate_state(const std::filesystem::path& tf_dir) const {
  std::filesystem::path state_file = tf_dir / "terraform.tfstate";
  // The state file in the directory itself is tried first, then the one under .terraform.
  if (!std::filesystem::exists(state_file)) state_file = tf_dir / ".terraform" / "terraform.tfstate";
  if (!std::filesystem::exists(state_file)) {
    // A missing state file is reported as invalid rather than thrown; every other result that
    // returns is marked valid, even when it has issues.
    return {{"valid", false}, {"issues", Json::array({"No state file found"})}, {"stats", Json::object()}};
  }
  const Json state = read_json_file(state_file);
  if (!state.is_object()) {
    throw file_error(state_file.string(), "not a Terraform state (expected a JSON object)", ErrorKind::parse);
  }
  // Header members that are absent become JSON null in stats.
  const auto member = [&state](const char* key) { return state.contains(key) ? state[key] : Json(nullptr); };
  const Json resources =
      state.contains("resources") && state["resources"].is_array() ? state["resources"] : Json::array();
  const Json version = member("version");
  Json stats = {{"version", version},
                {"terraform_version", member("terraform_version")},
                {"serial", member("serial")},
                {"lineage", member("lineage")},
                {"resources_count", resources.size()}};
  Json issues = Json::array();
  // Only the number 4 passes: a missing version is null and reports "State version null may not be
  // compatible", and the string "4" fails too.
  if (!version.is_number() || version.get<double>() != 4) {
    issues.push_back("State version " + text_of(version) + " may not be compatible");
  }
  for (const Json& resource : resources) {
    if (!resource.is_object() || !resource.contains("instances") || !resource["instances"].is_array())
      continue;
    for (const Json& instance : resource["instances"]) {
      // Instances that are not objects are skipped; type aws_instance with name web gives "Tainted
      // resource: aws_instance.web", and a missing type or name leaves that part empty.
      if (instance.is_object() && instance.value("status", Json()) == "tainted") {
        issues.push_back("Tainted resource: " + text_of(resource.value("type", Json(""))) + "." +
                         text_of(resource.value("name", Json(""))));
      }
    }
  }
  return {{"valid", true}, {"issues", std::move(issues)}, {"stats", std::move(stats)}};
}

}  // namespace orvane::terraform
