#pragma once
/// Resource blocks written from the AWS resource catalogue: one generic builder for every
/// catalogued type, its arguments, references and import id taken from the type's entry.
#include <string>
#include <vector>

#include "codify/resource_blocks.h"
#include "core/json.h"

namespace orvane::codify {

/// The block of a record of a catalogued type, or "" (with the reason recorded) for a record
/// of AWS's defaults or one that lacks what its type needs.
std::string catalogue_block(const Json& record, const std::string& label, BlockContext& context);

/// One main.tf section per catalogued type, in catalogue order.
std::vector<SectionKind> catalogue_section_kinds();

}  // namespace orvane::codify
