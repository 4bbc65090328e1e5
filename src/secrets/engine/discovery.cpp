/*
 * Turns a Heroku or AWS infrastructure scan into a SecretManifest. discover records the scan
 * metadata, hands the document to the provider's reader, and then runs three passes in order over
 * all the secrets found: dependencies, compliance frameworks, and recommendations. Every secret is
 * built by create_secret_metadata, which derives its type, classification, rotation rules,
 * recommended AWS location and any manual-migration note from the name and the scan's location.
 * manifest_ lives in the engine and is not cleared by discover, so the secrets of a second call
 * are added to those of the first. set_environment must be called before discover to affect the
 * recommended locations.
 */
#include "secrets/engine/discovery.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "core/error.h"
#include "core/json_fields.h"
#include "core/text.h"

namespace orvane::secrets {
namespace {

// fragments are matched as substrings of a lowercased name, and environment is the label given on
// a match.
struct EnvironmentRule {
  std::vector<std::string_view> fragments;
  const char* environment;
};

// Rules are tried in order and the first match wins, so "prod-test" contains both "prod" and
// "test" and becomes production, while "shop-uat" becomes staging.
const std::vector<EnvironmentRule>& environment_rules() {
  static const std::vector<EnvironmentRule> rules{
      {{"prod", "production", "live"}, "production"},
      {{"stage", "staging", "uat"}, "staging"},
      {{"dev", "development", "test"}, "development"},
  };
  return rules;
}

// The search is a case-sensitive substring test, so callers change the case of the haystack first.
bool contains_any(const std::string& haystack, const std::vector<std::string_view>& fragments) {
  return std::any_of(fragments.begin(), fragments.end(),
                     [&](std::string_view f) { return haystack.find(f) != std::string::npos; });
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Where a secret should live on AWS: credentials in Secrets Manager, certificates in ACM, other
// configuration in Parameter Store. Each secret gets its own address, built from the environment,
// the app and the name, so no two secrets of a migration are sent to the same place. A secret
// already kept in one of those stores on AWS stays where it is.
std::optional<SecretLocation> recommended_location_for(SecretType type, const std::string& name,
                                                       const SecretLocation& current,
                                                       const std::string& app) {
  // Only secrets scanned from Heroku or AWS get a recommended location; every other provider gets
  // none.
  if (current.provider != "heroku" && current.provider != "aws") return std::nullopt;
  const std::optional<std::string>& environment = current.environment;
  // A missing or empty environment becomes "prod" in the path, while location.environment keeps
  // the value as it was given.
  const std::string env = environment && !environment->empty() ? *environment : "prod";
  SecretLocation location;
  location.provider = "aws";
  location.environment = environment;
  switch (scanners::store_for(type)) {
    case scanners::SecretStore::secrets_manager:
      location.service = "secrets_manager";
      break;
    case scanners::SecretStore::acm:
      location.service = "acm";
      break;
    case scanners::SecretStore::parameter_store:
      location.service = "ssm_parameter_store";
      break;
  }
  // A Secrets Manager secret always stays in place; a Parameter Store secret stays only when its
  // type also maps to Parameter Store, so a parameter whose type belongs in Secrets Manager or ACM
  // is given a new address.
  if (current.provider == "aws" &&
      (current.service == "secrets_manager" ||
       (current.service == "ssm_parameter_store" && location.service == "ssm_parameter_store"))) {
    location.service = current.service;
    location.path = current.path;
    return location;
  }
  // Parameter names on AWS are already hierarchical paths; keep them.
  location.path = current.provider == "aws" && !name.empty() && name.front() == '/'
                      ? name
                      : "/" + env + (app.empty() ? "" : "/" + app) + "/" + name;
  return location;
}

// Why a secret cannot be moved by copying it: the checklist lists these notes as manual work.
std::optional<std::string> manual_migration_note(SecretType type, const std::string& name) {
  // Vendors are matched as substrings of the uppercased name, in list order, and the vendor test
  // comes before the type test, so a certificate named STRIPE_CERT gets the vendor note.
  const std::string upper = text::upper(name);
  for (const char* vendor : {"STRIPE", "TWILIO", "SENDGRID", "GITHUB", "SLACK"}) {
    if (upper.find(vendor) == std::string::npos) continue;
    std::string shown = text::lower(vendor);
    // Only the first letter is capitalized: "GITHUB" is shown as "Github".
    shown[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
    return "Issued by " + shown +
           ": create a new credential there, store it in the target, then revoke the old one";
  }
  if (type == SecretType::CERTIFICATE) return "Import the certificate into ACM or have ACM issue a new one";
  if (type == SecretType::SSH_KEY)
    return "Create a new key pair and deploy its public key where the old one was";
  return std::nullopt;
}

// An app as the Heroku discovery sees it, from either scan shape.
struct HerokuApp {
  std::string name;
  // config_var_names and config_var_shapes are parallel: entry i of each describes the same
  // variable.
  std::vector<std::string> config_var_names;
  /// Per name, the shape of its value where the scan held one; the value itself is not kept.
  std::vector<std::optional<scanners::ValueShape>> config_var_shapes;
  std::vector<std::string> addon_services;
  /// Migration scans only: the config vars an add-on attaches are already among the app's vars,
  /// so the add-on adds no secret of its own.
  bool addon_vars_listed = false;
};

// The `apps` list: names of the config vars (never their values) and add-on services.
std::vector<HerokuApp> apps_from_list(const Json& scan) {
  std::vector<HerokuApp> apps;
  const Json& list = fields::list(scan, "apps");
  for (std::size_t i = 0; i < list.size(); ++i) {
    // where names the member's position, such as "apps[2]", and is extended for each nested member
    // passed to the fields helpers.
    const std::string where = "apps[" + std::to_string(i) + "]";
    fields::require_map(list[i], where);
    HerokuApp app;
    // An app without a name is recorded as "unknown".
    app.name = fields::text(list[i], "name", "unknown", where + ".name");
    for (const auto& item : fields::map(list[i], "config_vars", where + ".config_vars").items()) {
      app.config_var_names.push_back(item.key());
      // Only string values are given a shape; other values get nullopt, so the two lists stay
      // aligned.
      app.config_var_shapes.push_back(
          item.value().is_string() ? std::optional(scanners::value_shape(item.value().get<std::string>()))
                                   : std::nullopt);
    }
    const Json& addons = fields::list(list[i], "addons", where + ".addons");
    for (std::size_t j = 0; j < addons.size(); ++j) {
      const std::string addon = where + ".addons[" + std::to_string(j) + "]";
      fields::require_map(addons[j], addon);
      // A missing service reads as "", which matches neither postgres nor redis, so it adds no
      // secret later.
      app.addon_services.push_back(fields::text(addons[j], "service", "", addon + ".service"));
    }
    apps.push_back(std::move(app));
  }
  return apps;
}

// The migration scan document: apps are the top-level resources; their config resource lists
// the variable names under `config_var_names`, add-ons carry `addon_service`.
std::vector<HerokuApp> apps_from_resources(const Json& scan) {
  const Json& resources = fields::list(scan, "resources");
  // A vector of pairs keeps the apps in resource order; app ids are compared one by one.
  std::vector<std::pair<std::string, HerokuApp>> apps;  // app id -> app
  for (std::size_t i = 0; i < resources.size(); ++i) {
    const std::string where = "resources[" + std::to_string(i) + "]";
    fields::require_map(resources[i], where);
    // A resource with no dependencies is taken as an app; a missing id is recorded as "".
    if (fields::list(resources[i], "dependencies", where + ".dependencies").empty()) {
      HerokuApp app;
      app.name = fields::text(resources[i], "name", "unknown", where + ".name");
      apps.emplace_back(fields::text(resources[i], "id", "", where + ".id"), std::move(app));
    }
  }
  // Second pass: each resource whose dependencies name an app id adds its variable names and
  // add-on service to that app, and a resource listing two apps feeds both. Apps list no
  // dependencies, so they match nothing here.
  for (std::size_t i = 0; i < resources.size(); ++i) {
    const std::string where = "resources[" + std::to_string(i) + "]";
    const auto owners = fields::text_list(resources[i], "dependencies", where + ".dependencies");
    const Json& metadata = fields::map(resources[i], "metadata", where + ".metadata");
    for (auto& [id, app] : apps) {
      if (!contains(owners, id)) continue;
      for (auto& name :
           fields::text_list(metadata, "config_var_names", where + ".metadata.config_var_names")) {
        app.config_var_names.push_back(std::move(name));
        // Migration scans hold names only, so no shape is known.
        app.config_var_shapes.push_back(std::nullopt);
      }
      if (metadata.contains("addon_service")) {
        app.addon_services.push_back(
            fields::text(metadata, "addon_service", "", where + ".metadata.addon_service"));
      }
    }
  }
  std::vector<HerokuApp> out;
  for (auto& entry : apps) {
    // Every app from this shape is marked, so its add-ons are checked against the listed
    // variables.
    entry.second.addon_vars_listed = true;
    out.push_back(std::move(entry.second));
  }
  return out;
}

}  // namespace

// Classification is checked first, so a certificate is MANDATORY only when it is MEDIUM or LOW: a
// HIGH certificate is RECOMMENDED.
RotationRequirement rotation_requirement_for(SecretType type, SecretClassification classification) {
  if (classification == SecretClassification::CRITICAL) return RotationRequirement::MANDATORY;
  if (classification == SecretClassification::HIGH) return RotationRequirement::RECOMMENDED;
  if (type == SecretType::CERTIFICATE) return RotationRequirement::MANDATORY;
  return RotationRequirement::OPTIONAL;
}

// The period is in days; LOW has no period (0).
int rotation_period_for(SecretClassification classification) {
  switch (classification) {
    case SecretClassification::CRITICAL:
      return 90;
    case SecretClassification::HIGH:
      return 180;
    case SecretClassification::MEDIUM:
      return 365;
    case SecretClassification::LOW:
      return 0;
  }
  // Reached only for a value outside the enumerators.
  return 0;
}

// The source is lowercased before the rules are applied; when no rule matches, the result is
// "unknown".
std::string environment_from(const std::string& source) {
  const std::string lower = text::lower(source);
  for (const auto& rule : environment_rules()) {
    if (contains_any(lower, rule.fragments)) return rule.environment;
  }
  return "unknown";
}

// The manifest is stamped with the clock's time at construction.
SecretDiscoveryEngine::SecretDiscoveryEngine(const Clock& clock) : clock_(clock), manifest_(clock.now()) {}

SecretMetadata SecretDiscoveryEngine::create_secret_metadata(
    const std::string& name, const std::string& provider, const std::string& service, const std::string& path,
    const std::optional<std::string>& environment, const std::vector<std::string>& used_by,
    std::optional<SecretType> type) const {
  SecretMetadata secret;
  secret.name = name;
  // A given type wins over the one derived from the name; the classification is then derived from
  // that type and the name.
  secret.type = type.value_or(type_from_name(name));
  secret.classification = classify(secret.type, name);
  secret.rotation_requirement = rotation_requirement_for(secret.type, secret.classification);
  secret.current_location = SecretLocation{provider, service, path, environment, std::nullopt};
  SecretLocation target_side = secret.current_location;
  // The override changes only the environment of the recommended location; current_location keeps
  // the scanned environment.
  if (environment_override_) target_side.environment = environment_override_;
  secret.recommended_location = recommended_location_for(
      secret.type, name, target_side, provider == "heroku" && !used_by.empty() ? used_by.front() : "");
  secret.discovered_at = clock_.now();
  secret.rotation_period_days = rotation_period_for(secret.classification);
  secret.used_by = used_by;
  // Certificates and webhook URLs are marked as not rotatable during migration.
  secret.can_rotate_during_migration =
      secret.type != SecretType::CERTIFICATE && secret.type != SecretType::WEBHOOK_URL;
  secret.migration_notes = manual_migration_note(secret.type, name);
  // A secret is marked for manual migration exactly when it has a note.
  secret.manual_migration_required = secret.migration_notes.has_value();
  return secret;
}

// Order matters: the provider reader must add every secret before the three passes read the whole
// list. For an unsupported provider, source_provider and scan_metadata are already overwritten
// when the error is thrown.
SecretManifest SecretDiscoveryEngine::discover(const Json& infrastructure_scan, const std::string& provider) {
  manifest_.source_provider = provider;
  manifest_.scan_metadata = Json::object();
  manifest_.scan_metadata["scan_timestamp"] = iso_utc(clock_.now());
  manifest_.scan_metadata["provider"] = provider;
  if (provider == "heroku") {
    discover_heroku(infrastructure_scan);
  } else if (provider == "aws") {
    discover_aws(infrastructure_scan);
  } else {
    throw Error("Unsupported provider: " + provider, ErrorKind::usage);
  }
  analyze_dependencies();
  add_compliance_requirements();
  generate_recommendations();
  return manifest_;
}

void SecretDiscoveryEngine::discover_heroku(const Json& scan) {
  // Both scan shapes are read from the same document. Apps from the `apps` list pass false, so
  // their add-ons always add a secret of their own.
  for (const auto& app : apps_from_list(scan))
    discover_heroku_app(app.name, app.config_var_names, app.config_var_shapes, app.addon_services, false);
  for (const auto& app : apps_from_resources(scan)) {
    discover_heroku_app(app.name, app.config_var_names, app.config_var_shapes, app.addon_services,
                        app.addon_vars_listed);
  }
}

void SecretDiscoveryEngine::set_environment(std::optional<std::string> environment) {
  environment_override_ = std::move(environment);
}

void SecretDiscoveryEngine::discover_heroku_app(
    const std::string& app, const std::vector<std::string>& config_var_names,
    const std::vector<std::optional<scanners::ValueShape>>& shapes,
    const std::vector<std::string>& addon_services, bool addon_vars_listed) {
  // In a migration scan the variables an add-on attaches are among the app's own config vars;
  // a second secret for the add-on would count the same value twice.
  auto listed = [&](std::initializer_list<std::string_view> fragments) {
    // In a migration scan, for example, an app with a DATABASE_URL variable and a Postgres add-on
    // gets no extra DATABASE_URL_<app> secret; from the `apps` list it would get one.
    return addon_vars_listed &&
           std::any_of(config_var_names.begin(), config_var_names.end(), [&](const std::string& n) {
             return contains_any(text::upper(n), std::vector<std::string_view>(fragments));
           });
  };
  // The environment comes from the app name, so "shop-staging" gives staging for each of its
  // secrets.
  const std::string environment = environment_from(app);
  const std::vector<std::string> consumers{app};
  for (std::size_t i = 0; i < config_var_names.size(); ++i) {
    const std::string& name = config_var_names[i];
    // Variables beyond the end of the shapes list are treated as having no known shape.
    const std::optional<scanners::ValueShape> shape = i < shapes.size() ? shapes[i] : std::nullopt;
    // Plain configuration (LOG_LEVEL, TZ) is no secret; a value that looks like one makes any
    // name a secret, at least a high one.
    if (scanners::is_plain_setting(name, shape)) continue;
    std::optional<SecretType> type;
    // The value's shape chooses the type only when the name gives UNKNOWN: a URL with credentials
    // becomes a CONNECTION_STRING, a known key prefix an API_KEY, and anything else a TOKEN.
    if (shape && shape->secret_like() && type_from_name(name) == SecretType::UNKNOWN)
      type = shape->url_with_credentials ? SecretType::CONNECTION_STRING
             : shape->key_prefix         ? SecretType::API_KEY
                                         : SecretType::TOKEN;
    auto secret =
        create_secret_metadata(name, "heroku", "config_vars", app + "/config", environment, consumers, type);
    // Only a MEDIUM classification is raised, and the rotation requirement and period are
    // recomputed to match it.
    if (shape && shape->secret_like() && secret.classification == SecretClassification::MEDIUM) {
      secret.classification = SecretClassification::HIGH;
      secret.rotation_requirement = rotation_requirement_for(secret.type, secret.classification);
      secret.rotation_period_days = rotation_period_for(secret.classification);
    }
    manifest_.add_secret(std::move(secret));
  }
  for (const auto& service : addon_services) {
    const std::string kind = text::lower(service);
    // Services are matched as lowercase substrings, with postgres tested first, so
    // "heroku-postgresql" yields the database secret.
    if (kind.find("postgres") != std::string::npos) {
      if (listed({"DATABASE_URL", "POSTGRES"})) continue;
      auto secret =
          create_secret_metadata("DATABASE_URL_" + app, "heroku", "heroku-postgresql", app + "/database",
                                 environment, consumers, SecretType::DATABASE_URL);
      // The classification is set to CRITICAL after creation, and the rotation requirement is then
      // set to RECOMMENDED; the rotation period stays the one computed for the derived
      // classification.
      secret.classification = SecretClassification::CRITICAL;
      secret.rotation_requirement = RotationRequirement::RECOMMENDED;
      manifest_.add_secret(std::move(secret));
    } else if (kind.find("redis") != std::string::npos) {
      if (listed({"REDIS"})) continue;
      manifest_.add_secret(create_secret_metadata("REDIS_URL_" + app, "heroku", "heroku-redis",
                                                  app + "/cache", environment, consumers,
                                                  SecretType::CONNECTION_STRING));
    }
  }
}

void SecretDiscoveryEngine::discover_aws(const Json& scan) {
  for (const auto& item : fields::map(scan, "secrets_manager").items()) {
    const std::string where = "secrets_manager." + item.key();
    // A null entry is read as an empty mapping, so its name falls back to the key.
    const Json& info = item.value().is_null() ? Json::object() : item.value();
    fields::require_map(info, where);
    // The manifest name may differ from the key, while the path and environment come from the key.
    const std::string name = fields::text(info, "name", item.key(), where + ".name");
    manifest_.add_secret(create_secret_metadata(name, "aws", "secrets_manager", item.key(),
                                                environment_from(item.key()),
                                                fields::text_list(info, "used_by", where + ".used_by")));
  }
  for (const auto& item : fields::map(scan, "ssm_parameters").items()) {
    const std::string where = "ssm_parameters." + item.key();
    const Json& info = item.value().is_null() ? Json::object() : item.value();
    fields::require_map(info, where);
    // Only SecureString parameters are taken as secrets; other parameter types, and those with no
    // type, are skipped.
    if (fields::text(info, "type", "", where + ".type") != "SecureString") continue;
    manifest_.add_secret(create_secret_metadata(item.key(), "aws", "ssm_parameter_store", item.key(),
                                                environment_from(item.key()),
                                                fields::text_list(info, "used_by", where + ".used_by")));
  }
  const Json& instances = fields::list(scan, "rds_instances");
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const std::string where = "rds_instances[" + std::to_string(i) + "]";
    fields::require_map(instances[i], where);
    const std::string identifier = fields::text(instances[i], "identifier", "unknown", where + ".identifier");
    auto secret = create_secret_metadata(
        "RDS_PASSWORD_" + identifier, "aws", "rds", "rds/" + identifier, environment_from(identifier),
        fields::text_list(instances[i], "applications", where + ".applications"), SecretType::PASSWORD);
    // Only the classification is forced to CRITICAL here; the rotation fields keep the values
    // derived at creation.
    secret.classification = SecretClassification::CRITICAL;
    manifest_.add_secret(std::move(secret));
  }
}

void SecretDiscoveryEngine::analyze_dependencies() {
  // Each DATABASE_URL secret records the names of the other secrets whose used_by lists its name;
  // each pair is compared, so the cost grows with the square of the secret count.
  for (auto& database : manifest_.secrets) {
    if (database.type != SecretType::DATABASE_URL) continue;
    for (const auto& other : manifest_.secrets) {
      if (&other != &database && contains(other.used_by, database.name))
        database.depends_on.push_back(other.name);
    }
  }
}

// Runs after the last addition, so the statistics' framework counts stay as they were.
void SecretDiscoveryEngine::add_compliance_requirements() {
  // Frameworks are appended, and one secret can collect several: a CRITICAL secret named
  // PATIENT_CARD_KEY gets SOC2, HIPAA and PCI-DSS.
  for (auto& secret : manifest_.secrets) {
    const std::string upper = text::upper(secret.name);
    if (secret.classification == SecretClassification::CRITICAL ||
        secret.classification == SecretClassification::HIGH) {
      secret.compliance_frameworks.push_back("SOC2");
    }
    if (contains_any(upper, {"PATIENT", "MEDICAL", "HEALTH"}))
      secret.compliance_frameworks.push_back("HIPAA");
    if (contains_any(upper, {"STRIPE", "PAYMENT", "CARD", "PCI"}))
      secret.compliance_frameworks.push_back("PCI-DSS");
  }
}

void SecretDiscoveryEngine::generate_recommendations() {
  // Each count comes from the manifest's own getters, and a count of zero adds no message;
  // critical secrets produce a warning, not a recommendation.
  if (const auto n = manifest_.get_rotation_required().size()) {
    manifest_.recommendations.push_back("Consider rotating " + std::to_string(n) +
                                        " secrets before migration");
  }
  if (const auto n = manifest_.get_manual_migration_required().size()) {
    manifest_.recommendations.push_back(std::to_string(n) + " secrets require manual migration steps");
  }
  if (const auto n = manifest_.get_critical_secrets().size()) {
    manifest_.warnings.push_back("Found " + std::to_string(n) + " critical secrets - ensure proper handling");
  }
}

}  // namespace orvane::secrets
