/*
 * Keeps the secret inventory and derives from it the statistics map, the filtered views and the
 * readiness report. Each add_secret appends the secret, sets total_secrets from the vector size
 * and rebuilds statistics from scratch over every entry, so the counts reflect each secret's
 * fields as they stood at the last addition. The three get_ functions share one filter helper and
 * return pointers into `secrets`, which stay valid only until that vector next grows or is
 * destroyed. validate_migration_readiness and to_dict only read the manifest, and to_dict emits
 * the statistics map as it was last built.
 */
#include "secrets/models/manifest.h"

#include <chrono>

namespace orvane::secrets {
namespace {

// Adds one to `counts[key]`, keeping keys in order of first occurrence.
void count(Json& counts, const std::string& key) {
  // A key seen for the first time starts at 1, and a repeat reads the stored int and stores it
  // plus one; types token, api_key, token give token 2 and api_key 1.
  if (counts.contains(key)) {
    counts[key] = counts[key].get<int>() + 1;
  } else {
    counts[key] = 1;
  }
}

// Collects, in vector order, the address of each secret the predicate accepts; the pointers alias
// elements of `secrets` rather than copying them.
template <typename Pred>
std::vector<const SecretMetadata*> select(const std::vector<SecretMetadata>& secrets, Pred pred) {
  std::vector<const SecretMetadata*> out;
  for (const auto& secret : secrets) {
    if (pred(secret)) out.push_back(&secret);
  }
  return out;
}

}  // namespace

SecretManifest::SecretManifest(TimePoint created_at) : generated_at(created_at) {}

void SecretManifest::add_secret(SecretMetadata secret) {
  secrets.push_back(std::move(secret));
  // Taken from the size rather than incremented, so the count matches the entries even when
  // `secrets`, a public member, was changed directly before this call.
  total_secrets = static_cast<int>(secrets.size());
  update_statistics();
}

void SecretManifest::update_statistics() {
  // With no secrets the previous statistics map is kept, which is empty on a fresh manifest, so no
  // zero counts are ever written.
  if (secrets.empty()) return;
  Json by_type = Json::object();
  Json by_classification = Json::object();
  Json frameworks = Json::object();
  int rotation = 0, manual = 0, critical = 0;
  for (const auto& secret : secrets) {
    count(by_type, to_string(secret.type));
    count(by_classification, to_string(secret.classification));
    // A secret that lists the same framework twice is counted twice for it.
    for (const auto& framework : secret.compliance_frameworks) count(frameworks, framework);
    if (secret.needs_rotation()) ++rotation;
    if (secret.manual_migration_required) ++manual;
    if (secret.classification == SecretClassification::CRITICAL) ++critical;
  }
  // Replaced by a fresh map on every rebuild; `total` copies total_secrets, so it equals the entry
  // count only while that field was kept in step.
  statistics = Json::object();
  statistics["total"] = total_secrets;
  statistics["by_type"] = by_type;
  statistics["by_classification"] = by_classification;
  statistics["rotation_required"] = rotation;
  statistics["manual_migration_required"] = manual;
  statistics["compliance_frameworks"] = frameworks;
  statistics["critical_secrets"] = critical;
}

std::vector<const SecretMetadata*> SecretManifest::get_critical_secrets() const {
  return select(secrets,
                [](const SecretMetadata& s) { return s.classification == SecretClassification::CRITICAL; });
}

std::vector<const SecretMetadata*> SecretManifest::get_rotation_required() const {
  return select(secrets, [](const SecretMetadata& s) { return s.needs_rotation(); });
}

std::vector<const SecretMetadata*> SecretManifest::get_manual_migration_required() const {
  return select(secrets, [](const SecretMetadata& s) { return s.manual_migration_required; });
}

// Issues decide readiness and warnings do not: ready is true only when no critical secret lacks a
// recommended location and no secret has an expiry before `now`.
Json SecretManifest::validate_migration_readiness(TimePoint now) const {
  Json issues = Json::array();
  Json warnings_out = Json::array();
  for (const auto* secret : get_critical_secrets()) {
    if (!secret->recommended_location) {
      issues.push_back("Critical secret '" + secret->name + "' has no target location defined");
    }
  }
  for (const auto& secret : secrets) {
    // The test is strictly before, so a secret expiring exactly at `now` is not reported.
    if (secret.expires_at && *secret.expires_at < now) {
      issues.push_back("Secret '" + secret.name + "' has expired");
    }
  }
  for (const auto* secret : get_rotation_required()) {
    // Age can only be judged with both a last rotation time and a nonzero period; a secret missing
    // either is skipped without any warning.
    if (!secret->last_rotated || !secret->rotation_period_days || *secret->rotation_period_days == 0)
      continue;
    // Whole days, floored: 30 days and 23 hours counts as 30. With a 30-day period that secret is
    // not warned about; at 31 days it is.
    const auto days = std::chrono::floor<std::chrono::days>(now - *secret->last_rotated).count();
    if (days > *secret->rotation_period_days) {
      warnings_out.push_back("Secret '" + secret->name + "' is overdue for rotation (" +
                             std::to_string(days) + " days since last rotation)");
    }
  }
  Json out = Json::object();
  out["ready"] = issues.empty();
  out["issues"] = issues;
  out["warnings"] = warnings_out;
  // Only the number of manual-migration secrets is reported, not their names.
  out["manual_tasks_required"] = static_cast<int>(get_manual_migration_required().size());
  return out;
}

// dependencies, dependency_graph, migration_tasks and scan_metadata are not written; an unset
// target_provider becomes JSON null.
Json SecretManifest::to_dict() const {
  Json out = Json::object();
  out["version"] = version;
  out["generated_at"] = iso_utc(generated_at);
  out["generated_by"] = generated_by;
  out["environment"] = environment;
  out["source_provider"] = source_provider;
  out["target_provider"] = target_provider ? Json(*target_provider) : Json(nullptr);
  out["total_secrets"] = total_secrets;
  out["secrets"] = Json::array();
  for (const auto& secret : secrets) out["secrets"].push_back(secret.to_dict());
  out["statistics"] = statistics;
  out["compliance_summary"] = compliance_summary;
  out["warnings"] = warnings;
  out["recommendations"] = recommendations;
  return out;
}

}  // namespace orvane::secrets
