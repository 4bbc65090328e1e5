/*
 * Decides how AWS calls retry. resolve_retry_policy takes the retry mode and attempt count from
 * explicit config first, then environment variables, then the profile's config file.
 * RetryPolicy::backoff computes a jittered wait for each retry, and is_retryable classifies a
 * caught exception so a caller can decide whether to try again. Random draws share one
 * mutex-guarded generator per process unless a policy supplies its own source.
 */
#include "aws/retry.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>

#include "aws/shared_config.h"
#include "core/error.h"
#include "core/text.h"
#include "net/http.h"

namespace orvane::aws {
namespace {

// Upper bound, in seconds, on the doubling backoff ceiling.
constexpr int max_backoff_seconds = 20;

std::optional<RetryMode> parse_mode(const std::string& text, const std::string& source) {
  if (text.empty()) return std::nullopt;
  if (text == "standard") return RetryMode::standard;
  if (text == "legacy") return RetryMode::legacy;
  if (text == "adaptive") return RetryMode::adaptive;
  // A non-empty unrecognised value throws instead of falling back, naming its source.
  throw UsageError("Invalid " + source + " '" + text + "': expected standard, legacy or adaptive");
}

// Accepts at most four decimal digits with a value of at least 1, so "0", "-3", "12345" and "3x"
// all throw. Accumulation stops at the first non-digit, and the four-character limit keeps the
// value within int range.
std::optional<int> parse_attempts(const std::string& text, const std::string& source) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  bool digits = text.size() <= 4;
  for (const char c : text) {
    if (c < '0' || c > '9') digits = false;
    if (digits) value = value * 10 + (c - '0');
  }
  if (!digits || value < 1)
    throw UsageError("Invalid " + source + " '" + text + "': expected a whole number from 1");
  return value;
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  // Surrounding whitespace is trimmed, so a variable set only to spaces counts as unset.
  return value ? text::trim(value) : std::string();
}

std::string profile_setting(const std::optional<ProfileSettings>& settings, const std::string& key) {
  if (!settings) return {};
  auto it = settings->find(key);
  return it == settings->end() ? std::string() : text::trim(it->second);
}

// Function-local statics give one generator per process, seeded once; the mutex serialises draws
// because the generator is not safe for concurrent use.
double process_random() {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}()};
  std::lock_guard lock(mutex);
  return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

}  // namespace

// Full jitter: the wait is a uniform share of a ceiling that doubles with each retry and is capped
// at 20 s. Retry 1 has a 1000 ms ceiling and retry 3 has 4000 ms; retry 6 would be 32 s and is
// capped at 20000 ms, so a draw of 0.5 there waits 10 s. Clamping the exponent to 0..30 keeps the
// shift from overflowing and makes retries below 1 act like 1.
std::chrono::milliseconds RetryPolicy::backoff(int retry) const {
  const int exponent = std::clamp(retry - 1, 0, 30);
  const double ceiling_ms = 1000.0 * std::min<double>(double(1LL << exponent), max_backoff_seconds);
  const double share = std::clamp(random ? random() : process_random(), 0.0, 1.0);
  return std::chrono::milliseconds(static_cast<long long>(share * ceiling_ms));
}

// Each setting is filled independently from the first source that has it, and the profile files
// are loaded only while a setting is still missing. Mode defaults to standard; attempts default to
// 5 in legacy mode and 3 otherwise, so legacy with no count gives five attempts.
RetryPolicy resolve_retry_policy(const RetryConfig& config, const std::string& profile) {
  std::optional<RetryMode> mode = config.mode;
  std::optional<int> attempts = config.max_attempts;
  if (!mode) mode = parse_mode(env("AWS_RETRY_MODE"), "AWS_RETRY_MODE");
  if (!attempts) attempts = parse_attempts(env("AWS_MAX_ATTEMPTS"), "AWS_MAX_ATTEMPTS");
  if (!mode || !attempts) {
    const ProfileFiles files = load_profile(profile_name(profile));
    if (!mode) mode = parse_mode(profile_setting(files.config, "retry_mode"), "retry_mode");
    if (!attempts) attempts = parse_attempts(profile_setting(files.config, "max_attempts"), "max_attempts");
  }
  RetryPolicy policy;
  policy.mode = mode.value_or(RetryMode::standard);
  policy.max_attempts = attempts.value_or(policy.mode == RetryMode::legacy ? 5 : 3);
  // Without a sleep hook the current thread blocks for the wait.
  policy.sleep =
      config.sleep ? config.sleep : [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
  policy.random = config.random;
  return policy;
}

bool is_throttling_code(const std::string& code) {
  static constexpr std::array<std::string_view, 15> codes = {
      "Throttling",
      "ThrottlingException",
      "ThrottledException",
      "RequestThrottledException",
      "TooManyRequestsException",
      "ProvisionedThroughputExceededException",
      "TransactionInProgressException",
      "RequestLimitExceeded",
      "BandwidthLimitExceeded",
      "LimitExceededException",
      "RequestThrottled",
      "SlowDown",
      "PriorRequestNotComplete",
      "EC2ThrottledException",
      "ThrottlingError",
  };
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Service errors retry on throttling codes, four timeout and server-error codes, or HTTP 429, 500,
// 502, 503 or 504. Transport errors retry only when marked transient, and every other exception is
// final.
bool is_retryable(const std::exception& error) {
  if (const auto* service = dynamic_cast<const ServiceError*>(&error)) {
    const std::string& code = service->code();
    if (is_throttling_code(code)) return true;
    if (code == "RequestTimeout" || code == "RequestTimeoutException" || code == "InternalError" ||
        code == "ServiceUnavailable")
      return true;
    const int status = service->http_status();
    return status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
  }
  if (const auto* transport = dynamic_cast<const net::TransportError*>(&error)) return transport->transient();
  return false;
}

}  // namespace orvane::aws
