#pragma once
/// Sending again what a service answered 429 or 503: after the `Retry-After` it asks for (seconds
/// or an HTTP date), bounded, a few times. For the Heroku, dashboard and AI clients; the AWS
/// clients have their own retry rules (aws/retry.h).
#include <chrono>
#include <functional>
#include <optional>

#include "core/time.h"
#include "net/http.h"

namespace orvane::net {

struct RetryAfterPolicy {
  int max_attempts = 3;                          ///< including the first
  std::chrono::milliseconds max_wait{30000};     ///< a longer Retry-After is not waited for
  std::chrono::milliseconds default_wait{1000};  ///< when the answer names no time
  /// Waits between attempts; default: sleeps on the calling thread.
  std::function<void(std::chrono::milliseconds)> sleep{};
  const Clock* clock = nullptr;  ///< for HTTP-date values; default: the process clock
};

/// The wait a 429 or 503 answer asks for: `Retry-After` as delay-seconds or an HTTP date
/// (relative to `now`); nullopt when absent or unreadable. A date in the past is a zero wait.
std::optional<std::chrono::milliseconds> retry_after(const HttpResponse& response, TimePoint now);

/// Sends `request`; while the answer is 429, or 503 with a Retry-After, and attempts remain, waits
/// what it asks for (a 429 naming none: the default wait) and sends again. Returns the last answer, so a
/// caller still sees the 429 when the service asks for more than `max_wait` or keeps refusing. Never waits
/// past the command's deadline.
HttpResponse send_honouring_retry_after(HttpClient& http, const HttpRequest& request,
                                        const RetryAfterPolicy& policy = {});

}  // namespace orvane::net
