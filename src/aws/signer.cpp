/*
 * Implements AWS Signature Version 4 for both signed requests and presigned URLs. sign_request
 * splits the URL and sets X-Amz-Date, an optional session token and, for S3, the payload hash as
 * headers. It then builds the canonical headers, path and query, passes them to finish for the
 * signature, and sets Authorization last. presign_url instead puts the algorithm, credential,
 * date, expiry, signed headers and token into the query, signs only the host, and appends
 * X-Amz-Signature. The S3 flag signs the path as given rather than normalised and re-encoded, and
 * chooses the payload hash: hashed into a header for requests, or UNSIGNED-PAYLOAD for presigned
 * URLs.
 */
#include "aws/signer.h"

#include <algorithm>
#include <vector>

#include "aws/timestamp.h"
#include "core/digest.h"
#include "core/error.h"
#include "core/percent.h"
#include "core/text.h"

namespace orvane::aws {

namespace {

struct UrlParts {
  std::string scheme, authority, path, query;
};

UrlParts split(const std::string& url) {
  UrlParts parts;
  auto scheme_end = url.find("://");
  if (scheme_end == std::string::npos) throw UsageError("Not an absolute URL");
  parts.scheme = text::lower(url.substr(0, scheme_end));
  auto rest = scheme_end + 3;
  auto path_start = url.find_first_of("/?#", rest);
  parts.authority = url.substr(rest, path_start == std::string::npos ? std::string::npos : path_start - rest);
  if (path_start == std::string::npos) return parts;
  auto query_start = url.find('?', path_start);
  auto fragment = url.find('#', path_start);
  // npos is the largest size value, so the minimum picks whichever of '?' and '#' comes first, or
  // runs to the end when neither is present.
  parts.path = url.substr(path_start, std::min(query_start, fragment) - path_start);
  if (query_start != std::string::npos && query_start < fragment) {
    parts.query = url.substr(query_start + 1,
                             fragment == std::string::npos ? std::string::npos : fragment - query_start - 1);
  }
  return parts;
}

// The Host header leaves out the scheme's default port.
std::string host_header(const UrlParts& parts) {
  // Any user information up to '@' is dropped. A colon counts as a port separator only when no ']'
  // follows it, so "[::1]" keeps its IPv6 colons. For https, "h:443" becomes "h", while "h:8443"
  // is kept.
  std::string host = parts.authority.substr(
      parts.authority.rfind('@') == std::string::npos ? 0 : parts.authority.rfind('@') + 1);
  auto colon = host.rfind(':');
  if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
    std::string port = host.substr(colon + 1);
    if ((parts.scheme == "http" && port == "80") || (parts.scheme == "https" && port == "443")) {
      host.erase(colon);
    }
  }
  return host;
}

// Removes "." and ".." segments and empty segments, keeping a trailing "/".
std::string normalize_path(const std::string& path) {
  // Worked example: "/a/./b/../c//" keeps [a, c] and gives "/a/c/". A ".." at the root is dropped
  // instead of climbing higher.
  if (path.empty()) return "/";
  std::vector<std::string> kept;
  for (const std::string& segment : text::split(path, '/')) {
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(segment);
  }
  std::string out = (path[0] == '/' ? "/" : "") + text::join(kept, "/");
  if (path.back() == '/' && !kept.empty()) out += '/';
  return out;
}

std::string canonical_path(const std::string& path, bool s3) {
  if (s3) return path.empty() ? "/" : path;
  // Other services sign the normalised path with every segment encoded once more.
  return net::url_encode_path(normalize_path(path));
}

// Keys and values are decoded and then re-encoded, so raw and pre-encoded input canonicalise to
// the same text. A key without '=' gets an empty value, and pairs are sorted after encoding:
// "b=2&a=1&a" becomes "a=&a=1&b=2".
std::string canonical_query(const std::string& query) {
  if (query.empty()) return "";
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& item : text::split(query, '&')) {
    if (item.empty()) continue;
    auto eq = item.find('=');
    std::string key = item.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
    pairs.emplace_back(net::url_encode(url_decode(key)), net::url_encode(url_decode(value)));
  }
  std::sort(pairs.begin(), pairs.end());
  std::vector<std::string> joined;
  for (const auto& [k, v] : pairs) joined.push_back(k + "=" + v);
  return text::join(joined, "&");
}

// Leading and trailing whitespace is dropped and each inner run of whitespace becomes one space: "
// a \t b  " becomes "a b".
std::string collapse_spaces(const std::string& value) {
  std::string out;
  bool space = false;
  for (char c : value) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// Names are compared exactly, so callers must pass lower-case names, as canonical_headers does.
bool unsigned_header(const std::string& name) {
  static const char* skipped[] = {"connection",
                                  "expect",
                                  "keep-alive",
                                  "proxy-authenticate",
                                  "proxy-authorization",
                                  "te",
                                  "trailer",
                                  "transfer-encoding",
                                  "upgrade",
                                  "user-agent",
                                  "x-amzn-trace-id",
                                  "authorization"};
  return std::any_of(std::begin(skipped), std::end(skipped), [&](const char* s) { return name == s; });
}

void set_header(net::HttpRequest& request, const std::string& name, const std::string& value) {
  std::string lname = text::lower(name);
  // Every copy of the header is removed regardless of case before the new one is appended, so
  // exactly one copy remains.
  std::erase_if(request.headers, [&](const auto& h) { return text::lower(h.first) == lname; });
  request.headers.emplace_back(name, value);
}

struct Canonical {
  std::string headers;
  std::string signed_headers;
};

// Names are lower-cased and trimmed, and values collapsed. When there is no Host header it is
// derived from the URL, and stable_sort keeps repeated names in the order they were sent. Worked
// example: Host "h" and X-Amz-Date "d" give "host:h\nx-amz-date:d\n" with signed headers
// "host;x-amz-date".
Canonical canonical_headers(const net::HttpRequest& request, const UrlParts& parts) {
  std::vector<std::pair<std::string, std::string>> headers;
  bool has_host = false;
  for (const auto& [name, value] : request.headers) {
    std::string lname = text::lower(text::trim(name));
    if (unsigned_header(lname)) continue;
    if (lname == "host") has_host = true;
    headers.emplace_back(lname, collapse_spaces(value));
  }
  if (!has_host) headers.emplace_back("host", host_header(parts));
  std::stable_sort(headers.begin(), headers.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  Canonical out;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    // Repeated headers are signed as one line with their values joined by commas.
    if (i > 0 && headers[i].first == headers[i - 1].first) {
      out.headers += "," + headers[i].second;
      continue;
    }
    if (i > 0) {
      out.headers += "\n";
      out.signed_headers += ";";
    }
    out.headers += headers[i].first + ":" + headers[i].second;
    out.signed_headers += headers[i].first;
  }
  // The trailing newline, together with the separator added in finish, produces the empty line
  // between the header block and the signed-header list in the canonical request.
  out.headers += "\n";
  return out;
}

SignatureDetails finish(const std::string& method, const std::string& path, const std::string& query,
                        const Canonical& headers, const std::string& payload_hash,
                        const Credentials& credentials, const SigningParams& params) {
  SignatureDetails d;
  std::string amz_date = format_amz_date(params.time);
  // The first eight characters of the amz-date are its date part, which starts the credential
  // scope and the key chain.
  std::string date = amz_date.substr(0, 8);
  d.credential_scope = date + "/" + params.region + "/" + params.service + "/aws4_request";
  d.signed_headers = headers.signed_headers;
  d.canonical_request = text::upper(method) + "\n" + path + "\n" + query + "\n" + headers.headers + "\n" +
                        headers.signed_headers + "\n" + payload_hash;
  d.string_to_sign = "AWS4-HMAC-SHA256\n" + amz_date + "\n" + d.credential_scope + "\n" +
                     digest::sha256_hex(d.canonical_request);
  // The signing key is chained: the secret prefixed with "AWS4" signs the date, that result signs
  // the region, then the service, then "aws4_request". Only the final signature is hex-encoded.
  std::string key = digest::hmac_sha256("AWS4" + credentials.secret_access_key, date);
  key = digest::hmac_sha256(key, params.region);
  key = digest::hmac_sha256(key, params.service);
  key = digest::hmac_sha256(key, "aws4_request");
  d.signature = digest::to_hex(digest::hmac_sha256(key, d.string_to_sign));
  return d;
}

}  // namespace

std::string url_decode(std::string_view s) { return text::percent_decode(s); }

SignatureDetails sign_request(net::HttpRequest& request, const Credentials& credentials,
                              const SigningParams& params) {
  UrlParts parts = split(request.url);
  // Any old Authorization header is removed first, so signing an already signed request replaces
  // it instead of adding a second one.
  std::erase_if(request.headers, [](const auto& h) { return text::lower(h.first) == "authorization"; });
  set_header(request, "X-Amz-Date", format_amz_date(params.time));
  if (!credentials.session_token.empty())
    set_header(request, "X-Amz-Security-Token", credentials.session_token);
  // The payload hash always enters the canonical request; only S3 also sends it as
  // X-Amz-Content-SHA256. The date, token and hash headers are set before canonical_headers runs
  // so that they are signed.
  std::string payload_hash = digest::sha256_hex(request.body);
  if (params.s3) set_header(request, "X-Amz-Content-SHA256", payload_hash);
  Canonical headers = canonical_headers(request, parts);
  SignatureDetails d = finish(request.method, canonical_path(parts.path, params.s3),
                              canonical_query(parts.query), headers, payload_hash, credentials, params);
  set_header(request, "Authorization",
             "AWS4-HMAC-SHA256 Credential=" + credentials.access_key_id + "/" + d.credential_scope +
                 ", SignedHeaders=" + d.signed_headers + ", Signature=" + d.signature);
  return d;
}

std::string presign_url(const std::string& method, const std::string& url, const Credentials& credentials,
                        const SigningParams& params, std::chrono::seconds expires,
                        SignatureDetails* details) {
  UrlParts parts = split(url);
  std::string amz_date = format_amz_date(params.time);
  std::string scope = amz_date.substr(0, 8) + "/" + params.region + "/" + params.service + "/aws4_request";
  std::string query = parts.query;
  // Values are encoded as they are appended. The returned URL keeps this append order, while
  // canonical_query re-sorts a copy for signing.
  auto add = [&](const std::string& key, const std::string& value) {
    if (!query.empty()) query += '&';
    query += key + "=" + net::url_encode(value);
  };
  add("X-Amz-Algorithm", "AWS4-HMAC-SHA256");
  add("X-Amz-Credential", credentials.access_key_id + "/" + scope);
  add("X-Amz-Date", amz_date);
  add("X-Amz-Expires", std::to_string(expires.count()));
  add("X-Amz-SignedHeaders", "host");
  if (!credentials.session_token.empty()) add("X-Amz-Security-Token", credentials.session_token);
  // The request carries no headers, so canonical_headers signs only the host taken from the URL,
  // which matches "host" in X-Amz-SignedHeaders.
  net::HttpRequest host_only{.method = method, .url = url};
  SignatureDetails d = finish(method, canonical_path(parts.path, params.s3), canonical_query(query),
                              canonical_headers(host_only, parts),
                              params.s3 ? "UNSIGNED-PAYLOAD" : digest::sha256_hex(""), credentials, params);
  if (details) *details = d;
  auto fragment = url.find('#');
  // The base stops at the first '?' or '#', because the original query is already part of query.
  // The fragment is dropped, and X-Amz-Signature goes last, outside the signed query.
  std::string base = url.substr(0, std::min(url.find('?'), fragment));
  return base + "?" + query + "&X-Amz-Signature=" + d.signature;
}

}  // namespace orvane::aws
