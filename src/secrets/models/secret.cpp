/*
 * Converts the secret enums to and from their document texts and builds the document maps of a
 * location and a secret record. Each enum has one table of member and text pairs; text_of scans it
 * for to_string and parse_text scans the same rows for the parse functions, so both directions
 * stay in step and adding a member means adding one row. SecretMetadata::to_dict uses the
 * to_string side and writes unset optional fields as JSON null, so readers can tell an unknown
 * fact from a value.
 */
#include "secrets/models/secret.h"

#include <array>
#include <utility>

#include "core/error.h"

namespace orvane::secrets {
namespace {

// Each row ties one member to its document text; a member with no row prints as empty text and can
// never be parsed.
constexpr std::array<std::pair<SecretType, std::string_view>, 10> kTypes{{
    {SecretType::DATABASE_URL, "database_url"},
    {SecretType::API_KEY, "api_key"},
    {SecretType::PASSWORD, "password"},
    {SecretType::TOKEN, "token"},
    {SecretType::CERTIFICATE, "certificate"},
    {SecretType::SSH_KEY, "ssh_key"},
    {SecretType::ENCRYPTION_KEY, "encryption_key"},
    {SecretType::WEBHOOK_URL, "webhook_url"},
    {SecretType::CONNECTION_STRING, "connection_string"},
    {SecretType::UNKNOWN, "unknown"},
}};

constexpr std::array<std::pair<SecretClassification, std::string_view>, 4> kClassifications{{
    {SecretClassification::CRITICAL, "critical"},
    {SecretClassification::HIGH, "high"},
    {SecretClassification::MEDIUM, "medium"},
    {SecretClassification::LOW, "low"},
}};

constexpr std::array<std::pair<RotationRequirement, std::string_view>, 4> kRequirements{{
    {RotationRequirement::MANDATORY, "mandatory"},
    {RotationRequirement::RECOMMENDED, "recommended"},
    {RotationRequirement::OPTIONAL, "optional"},
    {RotationRequirement::NEVER, "never"},
}};

// Linear scan returning the first matching row's text, or an empty string when the value has no
// row.
template <typename Enum, std::size_t N>
std::string text_of(const std::array<std::pair<Enum, std::string_view>, N>& table, Enum value) {
  for (const auto& [member, text] : table) {
    if (member == value) return std::string(text);
  }
  return {};
}

// Exact, case-sensitive match against each row: "critical" parses, while "Critical" or " critical"
// throws InvalidValueError, whose message quotes the input and names the kind through `what`.
template <typename Enum, std::size_t N>
Enum parse_text(const std::array<std::pair<Enum, std::string_view>, N>& table, std::string_view text,
                const char* what) {
  for (const auto& [member, value] : table) {
    if (value == text) return member;
  }
  throw InvalidValueError("'" + std::string(text) + "' is not a valid " + what);
}

// Unset times become JSON null and set ones become ISO UTC text.
Json optional_time(const std::optional<TimePoint>& t) { return t ? Json(iso_utc(*t)) : Json(nullptr); }

}  // namespace

std::string to_string(SecretType type) { return text_of(kTypes, type); }
std::string to_string(SecretClassification classification) {
  return text_of(kClassifications, classification);
}
std::string to_string(RotationRequirement requirement) { return text_of(kRequirements, requirement); }

SecretType parse_secret_type(std::string_view text) { return parse_text(kTypes, text, "secret type"); }
SecretClassification parse_classification(std::string_view text) {
  return parse_text(kClassifications, text, "secret classification");
}
RotationRequirement parse_rotation_requirement(std::string_view text) {
  return parse_text(kRequirements, text, "rotation requirement");
}

Json SecretLocation::to_dict() const {
  Json out = Json::object();
  out["provider"] = provider;
  out["service"] = service;
  out["path"] = path;
  return out;
}

// The optional and never requirements both count as not needing rotation.
bool SecretMetadata::needs_rotation() const {
  return rotation_requirement == RotationRequirement::MANDATORY ||
         rotation_requirement == RotationRequirement::RECOMMENDED;
}

// Only provider, service and path of current_location are written; discovered_at, depends_on,
// tags, checksum, size_bytes, format and can_rotate_during_migration do not appear in the entry.
Json SecretMetadata::to_dict() const {
  Json out = Json::object();
  out["name"] = name;
  out["type"] = to_string(type);
  out["classification"] = to_string(classification);
  out["location"] = current_location.to_dict();
  out["rotation_requirement"] = to_string(rotation_requirement);
  out["used_by"] = used_by;
  // The checklist reader treats a non-empty migration_notes as the mark of manual migration,
  // independently of manual_migration_required below.
  out["migration_notes"] = migration_notes ? Json(*migration_notes) : Json(nullptr);
  // The facts below let `secrets validate` and `secrets audit` judge a scanned manifest on its
  // real values instead of reporting every secret as lacking them.
  out["recommended_location"] = recommended_location ? recommended_location->to_dict() : Json(nullptr);
  out["manual_migration_required"] = manual_migration_required;
  // A period of 0 is written as 0; the readiness check treats it like an unset period.
  out["rotation_period_days"] = rotation_period_days ? Json(*rotation_period_days) : Json(nullptr);
  out["last_rotated"] = optional_time(last_rotated);
  out["expires_at"] = optional_time(expires_at);
  out["compliance_frameworks"] = compliance_frameworks;
  out["audit_trail"] = Json::array();
  // Entries are copied one by one in their recorded order.
  for (const auto& entry : audit_trail) out["audit_trail"].push_back(entry);
  return out;
}

}  // namespace orvane::secrets
