#pragma once
/// The one writer of generated HCL: blocks, attributes and comments by nesting level, with the
/// "=" of consecutive one-line attributes aligned the way `terraform fmt` does, so generated
/// files pass `terraform fmt -check` unchanged. Values are HCL expressions as given; text from
/// outside goes in through `string_literal`, which escapes it.
#include <string>
#include <string_view>
#include <vector>

namespace orvane::terraform {

class HclWriter {
 public:
  /// `key = value` at the current level; aligned with its neighbours.
  void attr(const std::string& key, const std::string& value);
  /// Opens `header {` ("resource \"aws_vpc\" \"main\"", or "" for a bare "{"), one level deeper.
  void open(const std::string& header);
  /// Opens `key = opener` ("{", "[", "jsonencode([") whose contents sit one level deeper.
  void open_attr(const std::string& key, const std::string& opener);
  /// Closes the innermost level with `closer` ("}", "]", "])").
  void close(const std::string& closer = "}");
  /// One line of text as it stands (a comment, a nested expression) at the current level.
  void raw(const std::string& text);
  /// An empty line; it also ends a run of aligned attributes.
  void blank();

  /// The text written so far, without a line feed after the last line.
  std::string str() const;
  /// The text as the content of a file: trailing empty lines dropped, one line feed at the end.
  std::string file_text() const;

 private:
  struct Line {
    int indent;
    std::string key, value;
    bool attr;
  };
  std::vector<Line> lines_;
  int indent_ = 0;
};

/// `text` as an HCL string literal: quoted, with `"`, `\`, `${` and `%{` escaped.
std::string string_literal(std::string_view text);

/// The `terraform` block requiring `terraform_version` and hashicorp/aws `provider_version`
/// (constraints such as ">= 1.3"; an empty one sets no constraint).
void write_terraform_requirements(HclWriter& w, std::string_view terraform_version,
                                  std::string_view provider_version);

/// The `terraform` block of write_terraform_requirements, then `provider "aws"` in the region
/// `region` (an expression).
void write_aws_provider(HclWriter& w, std::string_view terraform_version, std::string_view provider_version,
                        std::string_view region = "var.aws_region");

/// `output "<name>"` with the value `value` (an expression).
void write_output(HclWriter& w, const std::string& name, const std::string& value);

}  // namespace orvane::terraform
