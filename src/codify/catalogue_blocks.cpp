/*
 * Turns one scanned record of a catalogued AWS type into a Terraform resource block, driven only
 * by that type's catalogue entry. catalogue_block first checks every required attribute. It then
 * writes each argument attribute through expression, which picks a bare literal, a quoted string
 * or a reference by the spec's value kind; references go through BlockContext, which may create an
 * input variable. Tags and a lifecycle ignore_changes block follow when the entry asks for them,
 * and the import id is registered last. catalogue_section_kinds exposes one section per catalogue
 * entry, each built by catalogue_block.
 */
#include "codify/catalogue_blocks.h"

#include "codify/resource_labels.h"
#include "core/escape.h"
#include "core/text.h"
#include "scanners/resource_catalogue.h"
#include "terraform/hcl_writer.h"

namespace orvane::codify {
namespace {

using scanners::AttributeSpec;
using scanners::ValueKind;

// Strings are used as they are; any other JSON value becomes its dump, so 3 gives "3" and true
// gives "true".
std::string text_of(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// A value pointing at another resource: a reference when the scan holds it, else a variable.
std::string pointer(const std::string& id, const AttributeSpec& spec, BlockContext& context) {
  // A spec with no reference type writes the id as a quoted literal; otherwise BlockContext
  // returns "type.label.id" when the scan holds a block for it, else a var. name it creates.
  return spec.reference.empty() ? escape::hcl_quoted(id) : context.reference(id, spec.reference);
}

// The HCL expression of one attribute, or "" when nothing is to be written.
std::string expression(const Json& value, const AttributeSpec& spec, BlockContext& context) {
  // A null value is an attribute the record lacks, so nothing is written for it.
  if (value.is_null()) return "";
  // Each list item goes through pointer: ["sg-1", "sg-2"] with both groups in the scan becomes
  // "[aws_security_group.a.id, aws_security_group.b.id]"; an empty list writes nothing.
  if (spec.kind == ValueKind::text_list) {
    std::vector<std::string> items;
    for (const auto& item : value) items.push_back(pointer(text_of(item), spec, context));
    return items.empty() ? "" : "[" + text::join(items, ", ") + "]";
  }
  const std::string text = text_of(value);
  // An empty text, or one equal to the spec's skip_value, leaves the argument out.
  if (text.empty() || text == spec.skip_value) return "";
  switch (spec.kind) {
    case ValueKind::flag:
    case ValueKind::number:
      // Flags and numbers are written unquoted, so the dumped "true" or "42" stays an HCL literal.
      return text;
    case ValueKind::json_document:
      // The provider compares policy documents by meaning, so compact JSON text serves.
      return escape::hcl_quoted(value.is_string() ? text : value.dump());
    default:
      // Every other kind goes through pointer, becoming a quoted id or a reference.
      return pointer(text, spec, context);
  }
}

}  // namespace

std::string catalogue_block(const Json& record, const std::string& label, BlockContext& context) {
  const std::string type = field_text(record, "type");
  const std::string id = field_text(record, "id");
  const scanners::ResourceType* entry = scanners::find_resource_type(type);
  const Json attributes = record.value("attributes", Json::object());
  const Json properties = record.value("properties", Json::object());
  // A type with no catalogue entry yields "" without a skip reason.
  if (entry == nullptr) return "";
  for (const auto& spec : entry->attributes) {
    const Json value = attributes.value(spec.key, Json(nullptr));
    // All required attributes are checked before any expression is built, so a record that is
    // dropped leaves no input variable or import behind. Null, "" and an empty array all count as
    // missing.
    if (spec.required && (value.is_null() || value == "" || value == Json::array())) {
      context.skip(type, id, "the record has no " + spec.key + ", which Terraform needs");
      return "";
    }
  }
  terraform::HclWriter hcl;
  hcl.open("resource " + escape::hcl_quoted(type) + " " + escape::hcl_quoted(label));
  for (const auto& spec : entry->attributes) {
    // Only argument specs the record actually carries are considered; expression can still drop
    // them by returning "".
    if (!spec.argument || !attributes.contains(spec.key)) continue;
    if (const std::string value = expression(attributes[spec.key], spec, context); !value.empty())
      hcl.attr(spec.key, value);
  }
  if (entry->tags_writable) {
    hcl.blank();
    for (const auto& line : tags_lines(record, false)) hcl.raw(line);
  }
  if (!entry->local_arguments.empty()) {
    hcl.blank();
    hcl.raw("# Settings of Terraform alone, which an import cannot read.");
    hcl.open("lifecycle");
    // The entry's names are joined bare, so ["a", "b"] becomes "[a, b]".
    hcl.attr("ignore_changes", "[" + text::join(entry->local_arguments, ", ") + "]");
    hcl.close();
  }
  hcl.close();
  // The import id fills the entry's pattern from the attributes and the record id; the empty
  // provider means the scan's default provider.
  context.add_import(type, label, scanners::fill_pattern(entry->import_id, attributes, id), "", type);
  // The leading newline keeps a blank line between blocks once a section's parts are joined with
  // "\n".
  return "\n" + hcl.str();
}

std::vector<SectionKind> catalogue_section_kinds() {
  std::vector<SectionKind> kinds;
  for (const auto& entry : scanners::aws_resource_catalogue())
    kinds.push_back({{entry.type}, entry.type, "# " + entry.type + " resources", catalogue_block});
  return kinds;
}

}  // namespace orvane::codify
