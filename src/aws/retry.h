#pragma once
/// The standard AWS retry behaviour: which failures are retried, how long to wait between
/// attempts (exponential backoff with full jitter) and how many attempts a call gets.
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace orvane::aws {

/// `AWS_RETRY_MODE` / `retry_mode`; "adaptive" behaves as "standard" (no client-side rate limiter).
enum class RetryMode { standard, legacy, adaptive };

/// How a session retries. Unset fields come from the environment, then the profile, then the mode.
struct RetryConfig {
  std::optional<RetryMode> mode{};
  std::optional<int> max_attempts{};  ///< including the first; 1 turns retries off
  /// Waits between attempts; default: sleeps on the calling thread. Tests record instead.
  std::function<void(std::chrono::milliseconds)> sleep{};
  /// A number in [0, 1) for the jitter; default: a per-process random generator.
  std::function<double()> random{};
};

/// The settled policy of a session.
struct RetryPolicy {
  RetryMode mode = RetryMode::standard;
  int max_attempts = 3;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<double()> random;

  /// Wait before attempt `retry` + 1 (retry counts from 1): a uniform share of
  /// min(2^(retry-1) s, 20 s).
  std::chrono::milliseconds backoff(int retry) const;
};

/// Fills what `config` leaves open: `AWS_RETRY_MODE` and `AWS_MAX_ATTEMPTS`, then `retry_mode`
/// and `max_attempts` of the profile in the config file, then the mode's default (standard 3,
/// legacy 5). Throws UsageError for a mode or count that is not one.
RetryPolicy resolve_retry_policy(const RetryConfig& config, const std::string& profile);

/// True for error codes the AWS SDKs treat as throttling ("Throttling", "SlowDown", ...).
bool is_throttling_code(const std::string& code);
/// True for a failure worth another attempt: throttling, a transient code, HTTP 500/502/503/504,
/// or a transport failure (refused, reset, timed out, cut short).
bool is_retryable(const std::exception& error);

}  // namespace orvane::aws
