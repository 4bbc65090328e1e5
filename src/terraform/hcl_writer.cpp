/*
 * Buffers lines together with their nesting level and renders them only in str(), so each run of
 * attributes can be aligned to the widest key in it. Every open or open_attr must be paired with a
 * close, because each one changes the level at which later lines are recorded. The helper writers
 * below build the terraform, provider and output blocks from these calls.
 */
#include "terraform/hcl_writer.h"

#include <algorithm>

#include "core/escape.h"

namespace orvane::terraform {
namespace {

// Indents two spaces per level; an empty text gets no indent, so blank lines never carry trailing
// spaces.
void append(std::string& out, int indent, const std::string& text) {
  if (!text.empty()) out += std::string(static_cast<std::size_t>(indent) * 2, ' ') + text;
  out += '\n';
}

}  // namespace

void HclWriter::attr(const std::string& key, const std::string& value) {
  lines_.push_back({indent_, key, value, true});
}

void HclWriter::open(const std::string& header) {
  raw(header.empty() ? "{" : header + " {");
  ++indent_;
}

void HclWriter::open_attr(const std::string& key, const std::string& opener) {
  raw(key + " = " + opener);
  ++indent_;
}

void HclWriter::close(const std::string& closer) {
  --indent_;
  raw(closer);
}

void HclWriter::raw(const std::string& text) { lines_.push_back({indent_, text, "", false}); }

// Recorded as a level-0 line that is not an attribute, so it breaks any run of attributes in str()
// and comes out as an empty line.
void HclWriter::blank() { lines_.push_back({0, "", "", false}); }

std::string HclWriter::str() const {
  std::string out;
  for (std::size_t i = 0; i < lines_.size();) {
    if (!lines_[i].attr) {
      append(out, lines_[i].indent, lines_[i].key);
      ++i;
      continue;
    }
    // Collects the run of consecutive attribute lines and its widest key; for the keys "a" and
    // "region", "a" gets five spaces of padding so both "=" line up. Opening and closing lines are
    // not attributes, so a run never crosses a nesting level.
    std::size_t end = i, width = 0;
    while (end < lines_.size() && lines_[end].attr) width = std::max(width, lines_[end++].key.size());
    for (; i < end; ++i)
      append(out, lines_[i].indent,
             lines_[i].key + std::string(width - lines_[i].key.size(), ' ') + " = " + lines_[i].value);
  }
  if (!out.empty()) out.pop_back();  // no line feed after the last line
  return out;
}

std::string HclWriter::file_text() const {
  // Trailing empty lines, for example from a final blank(), are dropped before the single closing
  // line feed is added.
  std::string text = str();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text + "\n";
}

std::string string_literal(std::string_view text) { return escape::hcl_quoted(text); }

void write_terraform_requirements(HclWriter& w, std::string_view terraform_version,
                                  std::string_view provider_version) {
  w.open("terraform");
  // An empty version leaves the attribute out rather than writing an empty constraint.
  if (!terraform_version.empty()) w.attr("required_version", string_literal(terraform_version));
  w.open("required_providers");
  // aws is an attribute whose value is an object, so it opens with open_attr, not open.
  w.open_attr("aws", "{");
  w.attr("source", string_literal("hashicorp/aws"));
  if (!provider_version.empty()) w.attr("version", string_literal(provider_version));
  w.close();
  w.close();
  w.close();
}

void write_aws_provider(HclWriter& w, std::string_view terraform_version, std::string_view provider_version,
                        std::string_view region) {
  write_terraform_requirements(w, terraform_version, provider_version);
  w.blank();
  w.open("provider \"aws\"");
  // The region is written as given, unquoted, because the default is the expression
  // var.aws_region.
  w.attr("region", std::string(region));
  w.close();
}

void write_output(HclWriter& w, const std::string& name, const std::string& value) {
  w.open("output " + string_literal(name));
  w.attr("value", value);
  w.close();
}

}  // namespace orvane::terraform
