/*
 * Sends a request again after a 429 or 503, waiting what its Retry-After header asks for. The
 * attempt count, the wait cap and the command's deadline bound the retries. retry_after reads the
 * header as whole seconds or as an IMF-fixdate relative to a given time.
 * send_honouring_retry_after loops over HttpClient::send using it.
 */
#include "net/retry_after.h"

#include <ctime>
#include <thread>

#include "core/text.h"
#include "net/deadline.h"

namespace orvane::net {
namespace {

// IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"), the form RFC 9110 requires senders to use.
std::optional<TimePoint> parse_http_date(const std::string& text) {
  std::tm tm{};
  // The whole text must match the format; timegm reads the fields as UTC.
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  if (end == nullptr || *end != '\0') return std::nullopt;
  const std::time_t seconds = timegm(&tm);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return std::chrono::time_point_cast<std::chrono::microseconds>(
      std::chrono::system_clock::from_time_t(seconds));
}

}  // namespace

std::optional<std::chrono::milliseconds> retry_after(const HttpResponse& response, TimePoint now) {
  auto it = response.headers.find("retry-after");
  if (it == response.headers.end()) return std::nullopt;
  const std::string value = text::trim(it->second);
  if (value.empty()) return std::nullopt;
  // At most nine digits keeps seconds * 1000 in range; a longer number is tried as a date and
  // fails there.
  bool digits = value.size() <= 9;
  long long seconds = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') digits = false;
    if (digits) seconds = seconds * 10 + (c - '0');
  }
  // "120" gives 120000 ms.
  if (digits) return std::chrono::milliseconds(seconds * 1000);
  auto date = parse_http_date(value);
  if (!date) return std::nullopt;
  if (*date <= now) return std::chrono::milliseconds(0);
  return std::chrono::duration_cast<std::chrono::milliseconds>(*date - now);
}

HttpResponse send_honouring_retry_after(HttpClient& http, const HttpRequest& request,
                                        const RetryAfterPolicy& policy) {
  for (int attempt = 1;; ++attempt) {
    HttpResponse response = http.send(request);
    if ((response.status != 429 && response.status != 503) || attempt >= policy.max_attempts) return response;
    // The time matters only when the header holds a date.
    const TimePoint now = policy.clock ? policy.clock->now() : orvane::now();
    const auto asked = retry_after(response, now);
    // A 503 that names no time is an outage, not a queue: the caller decides.
    if (!asked && response.status == 503) return response;
    const std::chrono::milliseconds wait = asked.value_or(policy.default_wait);
    if (wait > policy.max_wait) return response;
    // A wait that reaches the deadline returns the current answer instead of sleeping past it.
    if (auto left = time_left(); left && wait >= *left) return response;
    if (policy.sleep) {
      policy.sleep(wait);
    } else {
      std::this_thread::sleep_for(wait);
    }
  }
}

}  // namespace orvane::net
