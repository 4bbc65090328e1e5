/*
 * Gathers SOC 2 evidence from an AWS account and stores each piece as a JSON object in an S3
 * bucket. Each collect_cc* method queries services through clients built on the shared session_,
 * builds a data object, and passes it to store. store wraps that object with the control, account,
 * region and time, hashes it, uploads it, and returns its metadata. collect_all_controls runs the
 * five collectors in catalogue order. The account id and the bucket's encryption settings are
 * looked up on the first store and cached for the others.
 */
#include "comply/evidence/collector.h"

#include <algorithm>
#include <set>

#include "aws/client.h"
#include "aws/cloudtrail.h"
#include "aws/cloudwatch.h"
#include "aws/guardduty.h"
#include "aws/iam.h"
#include "aws/s3.h"
#include "aws/sts.h"
#include "aws/timestamp.h"
#include "core/digest.h"
#include "core/error.h"
#include "core/uuid.h"

namespace orvane::comply {

namespace {

using std::chrono::hours;

// Review periods of the evidence: keys older than this are due for rotation, users idle this
// long are inactive, and access removals are looked up over the same quarter.
constexpr int kReviewDays = 90;
constexpr long long kMinimumPasswordLength = 14;
// LookupEvents pages hold at most 50 events; a busy account is capped rather than walked forever.
constexpr std::size_t kMaxEventsPerName = 500;

Json or_null(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// An absent or empty timestamp gives nullopt; any other text goes to aws::parse_timestamp as it
// is.
std::optional<TimePoint> parse_optional_time(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return aws::parse_timestamp(*text);
}

// Counts whole days, truncated toward zero: 47 hours gives 1, and an earlier `to` gives a negative
// or zero result.
long long days_between(TimePoint from, TimePoint to) {
  return std::chrono::duration_cast<hours>(to - from).count() / 24;
}

// Unset numeric settings become JSON null instead of being left out, so every key is always
// present in the evidence.
Json policy_json(const aws::PasswordPolicy& p) {
  return {{"minimum_password_length",
           p.minimum_password_length ? Json(*p.minimum_password_length) : Json(nullptr)},
          {"require_symbols", p.require_symbols},
          {"require_numbers", p.require_numbers},
          {"require_uppercase_characters", p.require_uppercase_characters},
          {"require_lowercase_characters", p.require_lowercase_characters},
          {"allow_users_to_change_password", p.allow_users_to_change_password},
          {"expire_passwords", p.expire_passwords},
          {"max_password_age", p.max_password_age ? Json(*p.max_password_age) : Json(nullptr)},
          {"password_reuse_prevention",
           p.password_reuse_prevention ? Json(*p.password_reuse_prevention) : Json(nullptr)},
          {"hard_expiry", p.hard_expiry}};
}

// What the remediation password policy sets; a gap is listed for each requirement not met.
std::vector<std::string> policy_gaps(const std::optional<aws::PasswordPolicy>& policy) {
  // With no account policy at all, that single gap is the whole result.
  if (!policy) return {"no account password policy"};
  std::vector<std::string> gaps;
  const aws::PasswordPolicy& p = *policy;
  // An unset length counts as 0 and so is always a gap. An unset maximum age means passwords never
  // expire, which is also a gap: 120 days is a gap, 90 is not.
  if (p.minimum_password_length.value_or(0) < kMinimumPasswordLength)
    gaps.push_back("minimum length below 14");
  if (!p.require_symbols) gaps.push_back("symbols not required");
  if (!p.require_numbers) gaps.push_back("numbers not required");
  if (!p.require_uppercase_characters) gaps.push_back("uppercase characters not required");
  if (!p.require_lowercase_characters) gaps.push_back("lowercase characters not required");
  if (!p.max_password_age || *p.max_password_age > kReviewDays)
    gaps.push_back("passwords do not expire within 90 days");
  if (p.password_reuse_prevention.value_or(0) < 24)
    gaps.push_back("fewer than 24 previous passwords remembered");
  return gaps;
}

// The key is the severity text of a GuardDuty statistic. For example, "8.0" is high, "5.5" is
// medium and "2" is low. std::stod reads a numeric prefix, so "7x" is high, while text with no
// leading number is "unknown".
std::string severity_band(const std::string& key) {
  double severity = 0;
  try {
    severity = std::stod(key);
  } catch (const std::exception&) {
    return "unknown";
  }
  if (severity >= 7) return "high";
  if (severity >= 4) return "medium";
  return "low";
}

}  // namespace

std::string to_string(ComplianceFramework framework) {
  switch (framework) {
    case ComplianceFramework::SOC2_TYPE_II:
      return "soc2_type_ii";
    case ComplianceFramework::ISO27001:
      return "iso27001";
    case ComplianceFramework::HIPAA:
      return "hipaa";
    case ComplianceFramework::GDPR:
      return "gdpr";
    case ComplianceFramework::PCI_DSS:
      return "pci_dss";
  }
  // Reached only for a value outside the enumerators; it falls back to the SOC 2 name.
  return "soc2_type_ii";
}

// The command-line spellings differ from to_string: "soc2" gives the framework named
// "soc2_type_ii", and "pci-dss" gives "pci_dss". Any other text throws InvalidValueError.
ComplianceFramework framework_from_option(std::string_view option) {
  if (option == "soc2") return ComplianceFramework::SOC2_TYPE_II;
  if (option == "iso27001") return ComplianceFramework::ISO27001;
  if (option == "hipaa") return ComplianceFramework::HIPAA;
  if (option == "gdpr") return ComplianceFramework::GDPR;
  if (option == "pci-dss") return ComplianceFramework::PCI_DSS;
  throw InvalidValueError("Unknown framework: " + std::string(option));
}

// These names are written into S3 keys, object metadata and summaries, and analyze_coverage
// matches collected types by this text. Renaming one makes existing summaries stop counting toward
// that type.
std::string to_string(EvidenceType type) {
  switch (type) {
    case EvidenceType::mfa_status:
      return "mfa_status";
    case EvidenceType::password_policy:
      return "password_policy";
    case EvidenceType::access_keys:
      return "access_keys";
    case EvidenceType::inactive_users:
      return "inactive_users";
    case EvidenceType::access_revocations:
      return "access_revocations";
    case EvidenceType::guardduty_findings:
      return "guardduty_findings";
    case EvidenceType::cloudwatch_alarms:
      return "cloudwatch_alarms";
    case EvidenceType::cloudtrail_status:
      return "cloudtrail_status";
  }
  return "unknown";
}

// The required_evidence_types drive analyze_coverage. An id absent from this map is stored with
// control_name "Unknown" and is treated by analysis as requiring nothing.
const std::map<std::string, ControlRecord> SOC2_CONTROLS = {
    {"CC6.1",
     {"Logical Access Security",
      "Logical access security software, infrastructure and architectures protect information assets",
      {EvidenceType::mfa_status, EvidenceType::password_policy}}},
    {"CC6.2",
     {"User Registration and Authorization",
      "System credentials are issued to authorised users and reviewed; unused credentials are removed",
      {EvidenceType::access_keys, EvidenceType::inactive_users}}},
    {"CC6.3",
     {"Role-Based Access and Access Removal",
      "Access is authorised, modified and removed in line with roles and responsibilities",
      {EvidenceType::access_revocations}}},
    {"CC7.1",
     {"Detection of Configuration Changes and Vulnerabilities",
      "Detection and monitoring procedures identify changes and newly discovered vulnerabilities",
      {EvidenceType::guardduty_findings}}},
    {"CC7.2",
     {"Monitoring of System Components for Anomalies",
      "System components are monitored for anomalies that indicate malicious acts or errors",
      {EvidenceType::cloudwatch_alarms, EvidenceType::cloudtrail_status}}},
};

// The pointer refers to the static catalogue, so it stays valid for the whole run; it is nullptr
// for an unknown id.
const ControlRecord* find_control(const std::string& control_id) {
  auto it = SOC2_CONTROLS.find(control_id);
  return it == SOC2_CONTROLS.end() ? nullptr : &it->second;
}

// A null session creates a new one, and a null clock uses the system clock. The clock is held by
// pointer and not owned, so it must outlive the collector.
AWSEvidenceCollector::AWSEvidenceCollector(std::string bucket_name, ComplianceFramework framework,
                                           std::string environment, std::shared_ptr<aws::Session> session,
                                           const Clock* clock)
    : bucket_name_(std::move(bucket_name)),
      framework_(framework),
      environment_(std::move(environment)),
      session_(session ? std::move(session) : aws::make_session()),
      clock_(clock ? clock : &system_clock()) {}

AWSEvidenceCollector::~AWSEvidenceCollector() = default;

const AWSEvidenceCollector::ObjectEncryption& AWSEvidenceCollector::object_encryption() {
  if (object_encryption_) return *object_encryption_;
  // The cache is filled before the lookup, so a failed lookup is remembered as "no KMS settings"
  // and is not retried on later stores.
  object_encryption_.emplace();
  try {
    for (const aws::EncryptionRule& rule :
         aws::S3Client(session_).get_bucket_encryption(bucket_name_).rules) {
      // Only KMS rules are copied, and the last matching rule wins. With no KMS rule, both fields
      // stay at their defaults and the upload requests no encryption of its own.
      if (rule.sse_algorithm.starts_with("aws:kms")) {
        *object_encryption_ = {rule.sse_algorithm, rule.kms_master_key_id};
      }
    }
  } catch (const ServiceError&) {
    // No default encryption or no right to read it: the bucket's own default still applies.
  }
  return *object_encryption_;
}

const std::string& AWSEvidenceCollector::account_id() {
  // The identity is fetched only while the cached id is empty, so in practice one STS call serves
  // every stored piece.
  if (account_id_.empty()) account_id_ = aws::StsClient(session_).get_caller_identity().account;
  return account_id_;
}

Evidence AWSEvidenceCollector::store(const std::string& control_id, EvidenceType type, Json data) {
  // The time is read once, so the key, the metadata and the content all carry the same moment.
  const TimePoint collected_at = clock_->now();
  const ControlRecord* control = find_control(control_id);
  Json content = {{"control_id", control_id},
                  {"control_name", control ? control->control_name : "Unknown"},
                  {"evidence_type", to_string(type)},
                  {"framework", to_string(framework_)},
                  {"environment", environment_},
                  {"account_id", account_id()},
                  {"region", session_->region()},
                  {"collected_at", iso_utc(collected_at)},
                  {"collector", "AWSEvidenceCollector"},
                  {"data", std::move(data)}};
  // The hash covers exactly the uploaded bytes, including the trailing newline, so it can only be
  // checked against the stored object as it is.
  const std::string body = to_document(content) + "\n";
  const std::string hash = digest::sha256_hex(body);
  // The random part keeps two pieces of one type collected in the same second apart.
  const std::string key = "soc2/" + control_id + "/" + format_utc(collected_at, "%Y-%m-%d") + "/" +
                          to_string(type) + "-" + format_utc(collected_at, "%H%M%S") + "-" +
                          uuid4().substr(0, 8) + ".json";
  aws::S3Client(session_).put_object({.bucket = bucket_name_,
                                      .key = key,
                                      .body = body,
                                      .content_type = "application/json",
                                      .metadata = {{"control-id", control_id},
                                                   {"evidence-type", to_string(type)},
                                                   {"collected-at", iso_utc(collected_at)},
                                                   {"framework", to_string(framework_)},
                                                   {"environment", environment_},
                                                   {"sha256", hash}},
                                      .server_side_encryption = object_encryption().algorithm,
                                      .sse_kms_key_id = object_encryption().kms_key_id});
  // The upload happens before this return, so a piece that is stored successfully stays in the
  // bucket even if a later step fails.
  return {{control_id, type, key, hash, collected_at}, std::move(content)};
}

std::vector<Evidence> AWSEvidenceCollector::collect_cc61_evidence() {
  aws::IamClient iam(session_);
  Json users = Json::array();
  Json without_mfa = Json::array();
  std::size_t with_mfa = 0;
  // A user with at least one MFA device counts as enabled. For example, 3 users with MFA out of 4
  // give an mfa_rate of 75, and an account with no users gives 0.
  const std::vector<aws::IamUser> all_users = iam.list_all_users();
  for (const aws::IamUser& user : all_users) {
    Json devices = Json::array();
    aws::IamListOptions options;
    while (true) {
      auto page = iam.list_mfa_devices(user.user_name, options);
      for (const auto& d : page.items)
        devices.push_back({{"serial_number", d.serial_number}, {"enable_date", d.enable_date}});
      // Paging also stops on an empty marker, so a truncated page without a marker cannot loop
      // forever.
      if (!page.is_truncated || page.marker.empty()) break;
      options.marker = page.marker;
    }
    const bool enabled = !devices.empty();
    if (enabled) {
      ++with_mfa;
    } else {
      without_mfa.push_back(user.user_name);
    }
    users.push_back({{"user_name", user.user_name},
                     {"arn", user.arn},
                     {"create_date", user.create_date},
                     {"mfa_enabled", enabled},
                     {"mfa_devices", std::move(devices)}});
  }
  const double rate =
      all_users.empty() ? 0.0 : 100.0 * static_cast<double>(with_mfa) / static_cast<double>(all_users.size());
  std::vector<Evidence> out;
  out.push_back(store("CC6.1", EvidenceType::mfa_status,
                      {{"total_users", all_users.size()},
                       {"users_with_mfa", with_mfa},
                       {"mfa_rate", rate},
                       {"users_without_mfa", std::move(without_mfa)},
                       {"users", std::move(users)}}));

  const std::optional<aws::PasswordPolicy> policy = iam.get_account_password_policy();
  const std::vector<std::string> gaps = policy_gaps(policy);
  // The baseline repeats the thresholds of policy_gaps, so meets_baseline is true exactly when no
  // gap was found.
  out.push_back(store("CC6.1", EvidenceType::password_policy,
                      {{"policy_present", policy.has_value()},
                       {"policy", policy ? policy_json(*policy) : Json(nullptr)},
                       {"baseline",
                        {{"minimum_password_length", kMinimumPasswordLength},
                         {"require_symbols", true},
                         {"require_numbers", true},
                         {"require_uppercase_characters", true},
                         {"require_lowercase_characters", true},
                         {"max_password_age", kReviewDays},
                         {"password_reuse_prevention", 24}}},
                       {"meets_baseline", gaps.empty()},
                       {"gaps", gaps}}));
  return out;
}

std::vector<Evidence> AWSEvidenceCollector::collect_cc62_evidence() {
  aws::IamClient iam(session_);
  const TimePoint now = clock_->now();
  Json keys = Json::array();
  Json inactive = Json::array();
  std::size_t active_keys = 0, old_keys = 0;
  const std::vector<aws::IamUser> all_users = iam.list_all_users();
  for (const aws::IamUser& user : all_users) {
    // A user's last activity starts from the last password use and later moves to the most recent
    // access key use if that is later.
    std::optional<TimePoint> last_activity = parse_optional_time(user.password_last_used);
    std::optional<TimePoint> last_key_use;
    aws::IamListOptions options;
    while (true) {
      auto page = iam.list_access_keys(user.user_name, options);
      for (const aws::AccessKeyMetadata& key : page.items) {
        // Each key costs one extra IAM call to find its last use.
        const aws::AccessKeyLastUsed used = iam.get_access_key_last_used(key.access_key_id);
        const std::optional<TimePoint> created = parse_optional_time(key.create_date);
        const std::optional<TimePoint> used_at = parse_optional_time(used.last_used_date);
        // A key without a creation date has age -1; it is reported as null and never counts as
        // over age.
        const long long age = created ? days_between(*created, now) : -1;
        const bool active = key.status == "Active";
        // Only active keys can be over age. For example, an active key 91 days old counts; an
        // inactive key of any age does not.
        const bool over_age = active && age > kReviewDays;
        active_keys += active;
        old_keys += over_age;
        if (used_at && (!last_key_use || *used_at > *last_key_use)) last_key_use = used_at;
        keys.push_back({{"user_name", user.user_name},
                        {"access_key_id", key.access_key_id},
                        {"status", key.status},
                        {"create_date", key.create_date},
                        {"age_days", age < 0 ? Json(nullptr) : Json(age)},
                        {"last_used_date", or_null(used.last_used_date)},
                        {"last_used_service", used.service_name},
                        {"over_max_age", over_age}});
      }
      if (!page.is_truncated || page.marker.empty()) break;
      options.marker = page.marker;
    }
    if (last_key_use && (!last_activity || *last_key_use > *last_activity)) last_activity = last_key_use;
    // A user created within the review period has not had the chance to be idle for it.
    const std::optional<TimePoint> created = parse_optional_time(user.create_date);
    // Without any recorded activity, the creation date is used, and without that, now. For
    // example, a user created 30 days ago who never signed in is 30 days idle and not listed; one
    // last active 100 days ago is listed.
    const TimePoint since = last_activity ? *last_activity : created.value_or(now);
    if (days_between(since, now) > kReviewDays) {
      inactive.push_back({{"user_name", user.user_name},
                          {"arn", user.arn},
                          {"create_date", user.create_date},
                          {"password_last_used", or_null(user.password_last_used)},
                          {"last_activity", last_activity ? Json(iso_utc(*last_activity)) : Json(nullptr)},
                          {"days_inactive", days_between(since, now)}});
    }
  }
  std::vector<Evidence> out;
  out.push_back(store("CC6.2", EvidenceType::access_keys,
                      {{"max_key_age_days", kReviewDays},
                       {"total_keys", keys.size()},
                       {"active_keys", active_keys},
                       {"keys_over_max_age", old_keys},
                       {"keys", std::move(keys)}}));
  out.push_back(store("CC6.2", EvidenceType::inactive_users,
                      {{"inactivity_days", kReviewDays},
                       {"total_users", all_users.size()},
                       {"inactive_count", inactive.size()},
                       {"users", std::move(inactive)}}));
  return out;
}

std::vector<Evidence> AWSEvidenceCollector::collect_cc63_evidence() {
  aws::CloudTrailClient trail(session_);
  const TimePoint end = clock_->now();
  // The window is 24 × 90 hours back from now.
  const TimePoint start = end - hours(24 * kReviewDays);
  Json events = Json::array();
  Json counts = Json::object();
  // Each event name is looked up separately, at most 50 per page and capped at kMaxEventsPerName.
  // Each count is the number returned, so it is never more than 500 per name.
  for (const char* name : {"DeleteUser", "DeleteAccessKey", "DeleteLoginProfile", "RemoveUserFromGroup"}) {
    const std::vector<aws::TrailEvent> found = trail.lookup_all_events(
        {.lookup_attributes = {{"EventName", name}}, .start_time = start, .end_time = end, .max_results = 50},
        kMaxEventsPerName);
    for (const aws::TrailEvent& e : found) {
      Json resources = Json::array();
      for (const auto& r : e.resources)
        resources.push_back({{"type", r.resource_type}, {"name", r.resource_name}});
      events.push_back({{"event_id", e.event_id},
                        {"event_name", e.event_name},
                        {"event_time", e.event_time ? Json(iso_utc(*e.event_time)) : Json(nullptr)},
                        {"username", e.username},
                        {"event_source", e.event_source},
                        {"resources", std::move(resources)}});
    }
    counts[name] = found.size();
  }
  std::vector<Evidence> out;
  out.push_back(store("CC6.3", EvidenceType::access_revocations,
                      {{"window_days", kReviewDays},
                       {"start_time", iso_utc(start)},
                       {"end_time", iso_utc(end)},
                       {"counts", std::move(counts)},
                       {"events", std::move(events)}}));
  return out;
}

std::vector<Evidence> AWSEvidenceCollector::collect_cc71_evidence() {
  aws::GuardDutyClient guardduty(session_);
  Json detectors = Json::array();
  Json totals = {{"high", 0}, {"medium", 0}, {"low", 0}};
  for (const std::string& id : guardduty.list_all_detectors()) {
    const aws::FindingStatistics stats = guardduty.get_findings_statistics(id);
    Json by_severity = Json::object();
    // Counts are kept per detector under their original severity keys. Only the high, medium and
    // low bands are added to the totals, so "unknown" severities are left out of findings_by_band.
    for (const auto& [severity, count] : stats.count_by_severity) {
      by_severity[severity] = count;
      const std::string band = severity_band(severity);
      if (totals.contains(band)) totals[band] = totals[band].get<long long>() + count;
    }
    detectors.push_back({{"detector_id", id}, {"count_by_severity", std::move(by_severity)}});
  }
  std::vector<Evidence> out;
  out.push_back(store("CC7.1", EvidenceType::guardduty_findings,
                      {{"enabled", !detectors.empty()},
                       {"detector_count", detectors.size()},
                       {"findings_by_band", std::move(totals)},
                       {"detectors", std::move(detectors)}}));
  return out;
}

std::vector<Evidence> AWSEvidenceCollector::collect_cc72_evidence() {
  Json alarms = Json::array();
  Json by_state = {{"OK", 0}, {"ALARM", 0}, {"INSUFFICIENT_DATA", 0}};
  std::size_t without_actions = 0;
  for (const aws::MetricAlarm& a : aws::CloudWatchClient(session_).describe_all_metric_alarms()) {
    // An alarm whose state is not one of the three known states is still listed, but it is not
    // counted in by_state.
    if (by_state.contains(a.state_value))
      by_state[a.state_value] = by_state[a.state_value].get<long long>() + 1;
    without_actions += !a.actions_enabled;
    alarms.push_back({{"alarm_name", a.alarm_name},
                      {"state_value", a.state_value},
                      {"metric_name", a.metric_name},
                      {"namespace", a.metric_namespace},
                      {"comparison_operator", a.comparison_operator},
                      {"threshold", a.threshold ? Json(*a.threshold) : Json(nullptr)},
                      {"actions_enabled", a.actions_enabled}});
  }
  std::vector<Evidence> out;
  out.push_back(store("CC7.2", EvidenceType::cloudwatch_alarms,
                      {{"total_alarms", alarms.size()},
                       {"by_state", std::move(by_state)},
                       {"alarms_without_actions", without_actions},
                       {"alarms", std::move(alarms)}}));

  aws::CloudTrailClient cloudtrail(session_);
  Json trails = Json::array();
  std::size_t logging = 0;
  bool multi_region_logging = false;
  for (const aws::Trail& t : cloudtrail.describe_trails()) {
    // The status is requested by ARN, or by name when the trail has no ARN.
    const aws::TrailStatus status = cloudtrail.get_trail_status(t.trail_arn.empty() ? t.name : t.trail_arn);
    logging += status.is_logging;
    // This is true only when some single trail is both logging and multi-region.
    multi_region_logging = multi_region_logging || (status.is_logging && t.is_multi_region_trail);
    trails.push_back(
        {{"name", t.name},
         {"trail_arn", t.trail_arn},
         {"home_region", t.home_region},
         {"s3_bucket_name", t.s3_bucket_name},
         {"is_multi_region_trail", t.is_multi_region_trail},
         {"log_file_validation_enabled", t.log_file_validation_enabled},
         {"is_logging", status.is_logging},
         {"latest_delivery_time",
          status.latest_delivery_time ? Json(iso_utc(*status.latest_delivery_time)) : Json(nullptr)},
         {"latest_delivery_error", status.latest_delivery_error}});
  }
  out.push_back(store("CC7.2", EvidenceType::cloudtrail_status,
                      {{"total_trails", trails.size()},
                       {"logging_trails", logging},
                       {"multi_region_logging", multi_region_logging},
                       {"trails", std::move(trails)}}));
  return out;
}

// The collectors run in catalogue order. An exception from any of them propagates and drops the
// records gathered so far in memory, even though those pieces were already uploaded.
std::vector<Evidence> AWSEvidenceCollector::collect_all_controls() {
  std::vector<Evidence> all;
  for (auto collect :
       {&AWSEvidenceCollector::collect_cc61_evidence, &AWSEvidenceCollector::collect_cc62_evidence,
        &AWSEvidenceCollector::collect_cc63_evidence, &AWSEvidenceCollector::collect_cc71_evidence,
        &AWSEvidenceCollector::collect_cc72_evidence}) {
    for (Evidence& e : (this->*collect)()) all.push_back(std::move(e));
  }
  return all;
}

}  // namespace orvane::comply
