#pragma once
/// A structural HCL2 reader: enough of the native syntax to find syntax errors and the blocks of
/// a Terraform file (comments, strings with templates, heredocs, nested blocks and expressions).
#include <optional>
#include <string>
#include <vector>

namespace orvane::codify {

/// One block of a parsed body, e.g. resource "aws_vpc" "main" { ... }.
struct HclBlock {
  std::string type;                 ///< "resource", "variable", ...
  std::vector<std::string> labels;  ///< label texts without quotes
  int line = 0;                     ///< 1-based line of the block type
  std::vector<HclBlock> blocks;     ///< nested blocks
};

/// A syntax error with the 1-based line where it was found.
struct HclSyntaxError {
  std::string message;
  int line = 0;
};

/// Result of parsing one file: the top-level blocks, or the first syntax error.
struct HclParseResult {
  std::vector<HclBlock> blocks;
  std::optional<HclSyntaxError> error;
};

/// Parses HCL native syntax text. Never throws for bad syntax: the error is in the result.
HclParseResult parse_hcl(const std::string& text);

}  // namespace orvane::codify
