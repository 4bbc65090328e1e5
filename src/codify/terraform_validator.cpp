/*
 * Checks a directory of Terraform files in two independent passes. terraform_files lists the
 * top-level entries ending in ".tf". check_syntax reads each one, rejects invalid UTF-8, parses it
 * with parse_hcl and adds naming and pattern warnings for files that parse. check_best_practices
 * looks for required files, provider.tf settings, long files, and many files without a modules
 * entry. A syntax error or read failure marks the report invalid; warnings and suggestions leave
 * validity and compliance unchanged.
 */
#include "codify/terraform_validator.h"

#include <regex>

#include "codify/hcl_parser.h"
#include "core/error.h"
#include "core/fs.h"

namespace orvane::codify {
namespace {

const char* const kRequiredFiles[] = {"provider.tf", "variables.tf", "outputs.tf"};
// A file with more lines than this gets a splitting suggestion.
constexpr int kMaxLines = 1000;

struct Pattern {
  const char* pattern;
  const char* message;
};

const Pattern kHardCoded[] = {
    {R"(\d+\.\d+\.\d+\.\d+/\d+)", "CIDR blocks should be variables"},
    {R"(ami-[a-z0-9]+)", "AMI IDs should be variables or data sources"},
    {R"(arn:aws:[^"]+)", "ARNs should be variables or data sources"},
};

const Pattern kDeprecated[] = {
    {R"(provider.*version.*=)", "Use required_providers block instead"},
    {R"(lifecycle.*prevent_destroy)", "Use prevent_destroy under lifecycle block"},
    {R"(\$\{var\.)", "Use var. without interpolation syntax"},
};

// ECMAScript "." already excludes line breaks, so each deprecated pattern matches within a line.
bool occurs(const std::string& text, const char* pattern) {
  // The regex is compiled on every call; a search stops at the first hit, so each pattern warns at
  // most once per file.
  return std::regex_search(text, std::regex(pattern, std::regex::ECMAScript | std::regex::optimize));
}

int count_lines(const std::string& text) {
  if (text.empty()) return 0;
  int lines = 0;
  for (const char c : text) lines += c == '\n';
  // A final line without a line feed still counts: "a\nb" gives 2, "a\n" gives 1 and "" gives 0.
  return text.back() == '\n' ? lines : lines + 1;
}

std::string path_text(const std::filesystem::path& dir, const std::filesystem::path& file) {
  // Only the file name is kept and joined to dir, so reported paths are built from the directory
  // as the caller passed it.
  return (dir / file.filename()).string();
}

bool valid_utf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the number of continuation bytes: 0xxxxxxx none, 110xxxxx one, 1110xxxx
    // two and 11110xxx three. Any other lead byte, including a stray continuation byte, fails.
    const int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    // 0xC0 and 0xC1 can only start overlong two-byte forms, so they are rejected. For a multi-byte
    // lead, i + extra past the last index means the string ends mid-sequence. Example: "é" as C3
    // A9 passes with extra 1.
    if (extra < 0 || (extra == 1 && c < 0xC2) || i + extra >= s.size() + (extra == 0)) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::vector<std::filesystem::path> terraform_files(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // The error_code overload makes a missing or non-directory path give an empty list instead of
  // throwing.
  if (!std::filesystem::is_directory(dir, ec)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // The suffix must match exactly, so "main.tf.bak" is left out; the order is that of the
    // directory iteration.
    if (name.size() >= 3 && name.compare(name.size() - 3, 3, ".tf") == 0) files.push_back(entry.path());
  }
  return files;
}

Json TerraformValidator::check_syntax(const std::filesystem::path& tf_dir) const {
  Json result = {{"valid", true}, {"errors", Json::array()}, {"warnings", Json::array()},
                 {"files_checked", Json::array()}};
  for (const auto& file : terraform_files(tf_dir)) {
    const std::string path = path_text(tf_dir, file);
    result["files_checked"].push_back(path);
    // Warnings are buffered per file and appended only after the whole file has been checked.
    Json warnings = Json::array();
    try {
      const std::string text = fs::read_file(file);
      if (!valid_utf8(text)) throw Error("file is not valid UTF-8 text");
      const HclParseResult parsed = parse_hcl(text);
      if (parsed.error) {
        result["valid"] = false;
        result["errors"].push_back({{"file", path},
                                    {"error", "Syntax error: " + parsed.error->message + " (line " +
                                                  std::to_string(parsed.error->line) + ")"},
                                    {"line", parsed.error->line}});
        // A file that fails to parse gets only its syntax error and no naming or pattern warnings.
        continue;
      }
      static const std::regex naming("^[a-z][a-z0-9_]*$");
      for (const auto& block : parsed.blocks) {
        // Only `resource` blocks with both type and name labels are checked. labels[1] is the
        // name, so `resource "aws_vpc" "Main"` warns.
        if (block.type != "resource" || block.labels.size() < 2) continue;
        const std::string& name = block.labels[1];
        if (!std::regex_match(name, naming)) {
          warnings.push_back({{"file", path},
                              {"warning", "Resource '" + name + "' doesn't follow naming convention"},
                              {"suggestion", "Use lowercase with underscores"}});
        }
      }
      for (const auto& p : kHardCoded) {
        if (occurs(text, p.pattern)) warnings.push_back({{"file", path}, {"warning", p.message}, {"pattern", p.pattern}});
      }
      for (const auto& p : kDeprecated) {
        if (occurs(text, p.pattern))
          warnings.push_back({{"file", path}, {"warning", std::string("Deprecated syntax: ") + p.message}});
      }
    } catch (const std::exception& e) {
      // Read and UTF-8 failures land here, and the continue drops the file's buffered warnings.
      result["valid"] = false;
      result["errors"].push_back({{"file", path}, {"error", std::string("Failed to parse: ") + e.what()}});
      continue;
    }
    for (auto& w : warnings) result["warnings"].push_back(std::move(w));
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
  if (std::filesystem::exists(tf_dir / "provider.tf")) {
    const std::string provider = fs::read_file(tf_dir / "provider.tf");
    // These are plain substring searches, so the word anywhere in the file, even inside a comment,
    // satisfies the check.
    if (provider.find("backend") == std::string::npos)
      issues.push_back({{"type", "missing_backend"}, {"severity", "warning"}, {"message", "Remote backend should be configured"}});
    if (provider.find("required_version") == std::string::npos)
      issues.push_back({{"type", "missing_version"},
                        {"severity", "warning"},
                        {"message", "Terraform version constraint should be specified"}});
  }
  const auto files = terraform_files(tf_dir);
  for (const auto& file : files) {
    const int lines = count_lines(fs::read_file(file));
    if (lines > kMaxLines) {
      suggestions.push_back({{"file", path_text(tf_dir, file)},
                             {"message", "Consider splitting file (has " + std::to_string(lines) + " lines)"},
                             {"suggestion", "Use modules for better organization"}});
    }
  }
  // The modules suggestion needs more than 10 .tf files and no modules entry in the directory.
  if (!std::filesystem::exists(tf_dir / "modules") && files.size() > 10) {
    suggestions.push_back({{"message", "Consider using modules for better organization"},
                           {"suggestion", "Group related resources into modules"}});
  }
  // Only issues decide compliance; suggestions never do.
  const bool compliant = issues.empty();
  return {{"compliant", compliant}, {"issues", std::move(issues)}, {"suggestions", std::move(suggestions)}};
}

}  // namespace orvane::codify
