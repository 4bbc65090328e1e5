/*
 * Builds a Session that resolves region, profile, retry policy and CA bundle once at construction,
 * and hands out credentials cached under a mutex and refetched shortly before they expire.
 * ServiceClient forms URLs from the endpoint resolved for the session's region. send wraps
 * send_once in a retry loop bounded by the policy's attempt count, the net deadline and whether
 * streaming has begun. send_once signs each attempt afresh with current credentials and clock, and
 * turns any non-2xx answer into an OperationError whose code and message have secrets and the
 * signature redacted.
 */
#include "aws/client.h"

#include <cstdlib>

#include "aws/shared_config.h"
#include "aws/signer.h"
#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "net/deadline.h"

namespace orvane::aws {

namespace {

// Precedence is the configured path, then a non-empty AWS_CA_BUNDLE, then the profile's trimmed
// ca_bundle; an empty result means no bundle is chosen here.
std::string ca_bundle_for(const std::string& configured, const std::string& profile) {
  if (!configured.empty()) return configured;
  if (const char* file = std::getenv("AWS_CA_BUNDLE"); file && *file) return file;
  const ProfileFiles files = load_profile(profile);
  if (files.config) {
    if (auto it = files.config->find("ca_bundle"); it != files.config->end()) return text::trim(it->second);
  }
  return {};
}

}  // namespace

Session::Session(ClientConfig config)
    : config_(std::move(config)),
      region_(resolve_region(config_.region, config_.profile)),
      profile_(profile_name(config_.profile)),
      retry_(resolve_retry_policy(config_.retry, config_.profile)),
      ca_bundle_(ca_bundle_for(config_.ca_bundle, profile_)) {
  // Every session ends up with an HTTP client, so http() can dereference it without a check.
  if (!config_.http) config_.http = std::make_shared<net::HttpClient>();
  // Fixed credentials are cached at once and, because staleness requires config_.credentials to be
  // unset, are never refetched.
  if (config_.credentials) cached_ = config_.credentials;
}

Credentials Session::credentials() {
  std::lock_guard lock(mutex_);
  // Temporary credentials are fetched again five minutes before they run out.
  bool stale = cached_ && cached_->expiration && !config_.credentials &&
               *cached_->expiration - std::chrono::minutes(5) <= now();
  // Under the mutex concurrent callers resolve only once; if resolution throws, the previous cache
  // is left as it was.
  if (!cached_ || stale) cached_ = resolve_credentials(config_.profile, config_.http.get());
  return *cached_;
}

// An injected clock drives both the staleness check and the signing time.
TimePoint Session::now() const { return config_.clock ? config_.clock->now() : orvane::now(); }

std::shared_ptr<Session> make_session(ClientConfig config) {
  return std::make_shared<Session>(std::move(config));
}

ServiceClient::ServiceClient(std::shared_ptr<Session> session, const ServiceInfo& service)
    : session_(std::move(session)),
      service_(service),
      endpoint_(resolve_endpoint(service, session_->region())) {}

std::string ServiceClient::url_for(const ServiceRequest& request) const {
  std::string base = endpoint_.url;
  if (!request.host_prefix.empty()) {
    auto host = base.find("://") + 3;
    base.insert(host, request.host_prefix);
  }
  std::string url = base + (request.path.empty() ? "/" : request.path);
  char sep = '?';
  // Pairs keep their given order, e.g. {{"list-type","2"},{"encryption",""}} yields
  // "?list-type=2&encryption".
  for (const auto& [name, value] : request.query) {
    url += sep + net::url_encode(name);
    // Flags such as "?encryption" go without "="; they sign the same as "encryption=".
    if (!value.empty()) url += "=" + net::url_encode(value);
    sep = '&';
  }
  return url;
}

namespace {

// Anything that could authorise a request is cut out of service messages before they travel on.
std::string scrub(std::string text, const Credentials& credentials, const std::string& signature) {
  // Covers the secret key, the session token and this request's signature; empty ones are skipped.
  for (const std::string* secret : {&credentials.secret_access_key, &credentials.session_token, &signature}) {
    if (!secret->empty()) text = text::replace_all(std::move(text), *secret, "<redacted>");
  }
  return text;
}

}  // namespace

net::HttpResponse ServiceClient::send(ServiceRequest request, const std::string& operation) {
  const RetryPolicy& policy = session_->retry();
  const Logger& log = get_logger("aws");
  // A streamed answer cut short cannot be sent again: its first part has reached the sink.
  bool streamed = false;
  // The wrapper marks that a piece was delivered before forwarding it; its reference captures stay
  // valid because it is used only within this call.
  std::function<void(std::string_view)> sink;
  if (request.body_sink) {
    sink = [&streamed, &request](std::string_view piece) {
      streamed = true;
      request.body_sink(piece);
    };
  }
  // Attempts count from 1, so a max_attempts of 3 allows two retries.
  for (int attempt = 1;; ++attempt) {
    try {
      return send_once(request, sink, operation);
    } catch (const std::exception& e) {
      // The failure is rethrown as is once attempts are used up, data has already streamed, the
      // error is not retryable, or the deadline has passed.
      if (attempt >= policy.max_attempts || streamed || !is_retryable(e) || net::deadline_passed()) throw;
      const std::chrono::milliseconds wait = policy.backoff(attempt);
      // A backoff that would reach or pass the remaining deadline is not slept, e.g. an 800 ms
      // wait with 500 ms left rethrows at once.
      if (auto left = net::time_left(); left && wait >= *left) throw;
      log.debug(service_.id + " " + operation + ": attempt " + std::to_string(attempt) + " failed (" +
                failure_reason(e) + "), retrying in " + std::to_string(wait.count()) + " ms");
      policy.sleep(wait);
    }
  }
}

net::HttpResponse ServiceClient::send_once(const ServiceRequest& request,
                                           const std::function<void(std::string_view)>& sink,
                                           const std::string& operation) {
  // Credentials are fetched on every attempt, so a retry after expiry is signed with refreshed
  // ones.
  Credentials credentials = session_->credentials();
  net::HttpRequest http{.method = request.method,
                        .url = url_for(request),
                        .headers = request.headers,
                        .body = request.body,
                        .timeout = session_->timeout(),
                        .ca_file = session_->ca_bundle()};
  http.body_sink = sink;
  // Signing comes after the URL, headers and body are final; the returned signature is kept so it
  // can be redacted from the error.
  SignatureDetails signature = sign_request(
      http, credentials, {endpoint_.signing_region, service_.signing_name, session_->now(), s3_signing()});
  const Logger& log = get_logger("aws");
  // Only the part before the query is logged, which keeps query values out of debug output.
  log.debug(service_.id + " " + operation + ": " + http.method + " " +
            http.url.substr(0, http.url.find('?')));
  net::HttpResponse response = session_->http().send(http);
  log.debug(service_.id + " " + operation + ": HTTP " + std::to_string(response.status));
  if (response.ok()) return response;
  ErrorInfo info = parse_error(response);
  // An error answer without a readable code or message falls back to the reason phrase, e.g. a
  // bare 403 gives "Forbidden" for both.
  if (info.code.empty()) info.code = http_reason(response.status);
  if (info.message.empty()) info.message = http_reason(response.status);
  throw OperationError(service_.id, operation, scrub(info.code, credentials, signature.signature),
                       scrub(info.message, credentials, signature.signature),
                       static_cast<int>(response.status));
}

std::string failure_reason(const std::exception& error) {
  // OperationError is tested before ServiceError because it derives from it; the reverse order
  // would lose the operation name.
  if (const auto* e = dynamic_cast<const OperationError*>(&error)) {
    return e->service() + " " + e->operation() + ": " + (e->code().empty() ? "HTTP error" : e->code());
  }
  if (const auto* e = dynamic_cast<const ServiceError*>(&error)) {
    return e->service() + ": " + (e->code().empty() ? "HTTP error" : e->code());
  }
  std::string line;
  // Other failures are flattened: each run of spaces, tabs and line breaks becomes one space, with
  // none leading or trailing, e.g. "timeout\n  after 5s\n" gives "timeout after 5s".
  for (const char c : std::string_view(error.what())) {
    const bool space = c == '\n' || c == '\r' || c == '\t' || c == ' ';
    if (!space) {
      line += c;
    } else if (!line.empty() && line.back() != ' ') {
      line += ' ';
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string http_reason(long status) {
  switch (status) {
    case 301:
      return "Moved Permanently";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 412:
      return "Precondition Failed";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      // Statuses not listed read as "HTTP " plus the number, e.g. "HTTP 418".
      return "HTTP " + std::to_string(status);
  }
}

}  // namespace orvane::aws
