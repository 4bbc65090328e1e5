#pragma once
/// HCL2 native syntax (Terraform's configuration language) on the tree-sitter hcl grammar, with
/// the language's line rules on top so that a text is accepted exactly when HCL accepts it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "syntax/tree.h"

namespace orvane::syntax {

/// One argument of a body, `name = expression`.
struct HclAttribute {
  std::string name;
  std::uint32_t line = 0;  ///< 1-based line of the name
  std::string expression;  ///< the expression's source text
  /// The expression's value when it is built of literals alone (numbers, booleans, null, strings
  /// without interpolation, tuples and objects of those); empty for references, calls and
  /// templates, whose value only Terraform knows.
  std::optional<Json> value;
};

struct HclBlock;

/// The arguments and blocks of a file or of a block, each in source order.
struct HclBody {
  std::vector<HclAttribute> attributes;
  std::vector<HclBlock> blocks;
};

/// A block such as `resource "aws_vpc" "main" { ... }`.
struct HclBlock {
  std::string type;                 ///< "resource", "variable", "dynamic", ...
  std::vector<std::string> labels;  ///< label texts, quoted labels with their escapes decoded
  std::uint32_t line = 0;           ///< 1-based line of the block type
  HclBody body;
};

/// Where a text stops being HCL and why ("missing '}' to close the block", "unexpected '2'", ...).
struct HclError {
  Position position;
  std::string message;
};

/// A parsed file: its top-level body, or the first syntax error in source order.
struct HclFile {
  HclBody body;
  std::optional<HclError> error;
};

/// The deepest nesting of blocks, lists, objects, function calls and template interpolations
/// that parse_hcl() accepts.
inline constexpr std::size_t max_hcl_nesting = max_nesting;

/// A text nested past `max_hcl_nesting`: too deep to check, which is not a fault of its syntax.
class HclNestingError : public Error {
 public:
  HclNestingError() : Error("nesting deeper than " + std::to_string(max_hcl_nesting), ErrorKind::parse) {}
};

/// Parses HCL native syntax (UTF-8 text). Never throws for bad syntax: the error is in the result,
/// and `body` is then empty. Throws HclNestingError for a text nested past `max_hcl_nesting`.
HclFile parse_hcl(std::string text);

/// "{message} at line {line}, column {column}".
std::string describe(const HclError& error);

}  // namespace orvane::syntax
