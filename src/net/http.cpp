/*
 * Sends one blocking HTTP request per HttpClient::send call through the lazily loaded libcurl.
 * send initialises curl once per process and parses the URL for the host named in messages. It
 * cuts the time-outs to the command's deadline, then sets the method, body and headers on a new
 * easy handle and runs it. Response bytes go through write_body into the body or the caller's
 * sink, and header lines go through write_header into a lower-cased map. Failed transfers become
 * TransportError through throw_transport, with a transient flag for retry decisions. url_encode
 * and url_encode_path percent-encode URL parts.
 */
#include "net/http.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

#include "core/error.h"
#include "core/text.h"
#include "net/curl_library.h"
#include "net/deadline.h"

namespace orvane::net {

namespace {

void global_init() {
  static std::once_flag once;
  // call_once runs the initialisation once across threads; if the lambda throws, the flag stays
  // unset and a later call tries again.
  std::call_once(once, [] {
    const CurlFunctions& lib = curl();
    if (lib.curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw Error("Could not initialise the HTTP library", ErrorKind::network);
    }
  });
}

struct UrlParts {
  std::string host;
  std::string without_query;
};

// Messages name the host only: a query string may carry a presigned signature.
UrlParts split_url(const std::string& url) {
  const CurlFunctions& lib = curl();
  UrlParts parts;
  // The deleter frees the URL handle on every path, including the throw below.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(lib.curl_url(), lib.curl_url_cleanup);
  if (!u || lib.curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    // Only the text before '?' is shown, so a query string never reaches the message.
    throw Error("Invalid URL: " + url.substr(0, url.find('?')), ErrorKind::usage);
  }
  char* host = nullptr;
  // A URL without a host leaves parts.host empty; the string curl hands back is freed with
  // curl_free.
  if (lib.curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
    parts.host = host;
    lib.curl_free(host);
  }
  parts.without_query = url.substr(0, url.find_first_of("?#"));
  return parts;
}

// The user pointer of write_body; failure holds an exception from the sink so it travels back to
// send instead of unwinding through libcurl's C code.
struct BodyTarget {
  CURL* curl;
  std::string* body;
  const std::function<void(std::string_view)>* sink;
  std::exception_ptr failure;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* target = static_cast<BodyTarget*>(user);
  long status = 0;
  // The status is known here because headers precede the body; only 2xx bodies go to the sink, so
  // an error body stays readable in body.
  curl().curl_easy_getinfo(target->curl, CURLINFO_RESPONSE_CODE, &status);
  if (*target->sink && status >= 200 && status < 300) {
    try {
      (*target->sink)(std::string_view(data, size * count));
    } catch (...) {
      target->failure = std::current_exception();
      // A count other than size * count makes curl stop with a write error; send rethrows the
      // stored exception before looking at that code.
      return 0;  // makes curl abort the transfer
    }
  } else {
    // Reached with no sink set, or for any non-2xx answer.
    target->body->append(data, size * count);
  }
  return size * count;
}

size_t write_header(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<std::map<std::string, std::string>*>(user);
  std::string_view line(data, size * count);
  // A new status line starts the headers of the next response (after 100-continue or a redirect).
  if (line.rfind("HTTP/", 0) == 0) {
    // Clearing leaves the map holding only the final response's headers.
    headers->clear();
    return size * count;
  }
  auto colon = line.find(':');
  // Lines without a colon, such as the blank line ending the headers, are skipped.
  if (colon == std::string_view::npos) return size * count;
  std::string name = text::lower(text::trim(line.substr(0, colon)));
  std::string value = text::trim(line.substr(colon + 1));
  auto [it, inserted] = headers->emplace(name, value);
  // Repeated headers are joined: two "vary" lines "a" and "b" give "a, b".
  if (!inserted) it->second += ", " + value;
  return size * count;
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The CA file the request names, else the standard variables of curl and OpenSSL.
std::string ca_file_for(const HttpRequest& request) {
  if (!request.ca_file.empty()) return request.ca_file;
  if (std::string file = env("CURL_CA_BUNDLE"); !file.empty()) return file;
  return env("SSL_CERT_FILE");
}

[[noreturn]] void throw_transport(CURLcode code, CURL* curl, const std::string& host,
                                  std::chrono::milliseconds timeout, bool deadline_cut, const char* detail) {
  const CurlFunctions& lib = net::curl();
  long os_errno = 0;
  lib.curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_errno);
  // The OS error text comes first, then curl's error buffer, then curl's generic message for the
  // code; only the connect case uses this reason.
  std::string reason = os_errno != 0 ? std::strerror(static_cast<int>(os_errno))
                                     : (detail[0] ? detail : lib.curl_easy_strerror(code));
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      // deadline_cut means the limit was the time left of the command's deadline, so the time-out
      // belongs to the deadline: not transient, and of kind timeout.
      if (deadline_cut) {
        note_deadline_cut();
        throw TransportError(
            "Request to " + host + " stopped at the command's deadline of " + seconds_text(deadline_total()),
            false, ErrorKind::timeout);
      }
      throw TransportError("Request to " + host + " timed out after " + seconds_text(timeout), true);
    // Resolution failures count as transient.
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      throw TransportError("Could not resolve host " + host, true);
    case CURLE_COULDNT_CONNECT:
      throw TransportError("Could not connect to " + host + ": " + reason, true);
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      throw TransportError(
          "Request to " + host + " failed: " + (detail[0] ? detail : lib.curl_easy_strerror(code)), true);
    // TLS failures are not transient, since sending again would meet the same certificate or
    // setup.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      throw TransportError(
          "TLS error talking to " + host + ": " + (detail[0] ? detail : lib.curl_easy_strerror(code)), false);
    case CURLE_TOO_MANY_REDIRECTS:
      throw TransportError("Too many redirects from " + host, false);
    default:
      throw TransportError(
          "Request to " + host + " failed: " + (detail[0] ? detail : lib.curl_easy_strerror(code)), false);
  }
}

}  // namespace

Json HttpResponse::json() const { return parse_json(body, url); }

HttpResponse HttpClient::send(const HttpRequest& request) {
  const CurlFunctions& lib = curl();
  global_init();
  UrlParts parts = split_url(request.url);

  // The handle is created per call and freed by curl_easy_cleanup on every exit, including throws.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(lib.curl_easy_init(), lib.curl_easy_cleanup);
  if (!handle) throw Error("Could not create an HTTP handle", ErrorKind::network);
  CURL* curl = handle.get();

  HttpResponse response;
  response.url = parts.without_query;
  // Must outlive curl_easy_perform; it is zeroed so detail[0] tells whether curl wrote a message.
  char error_buffer[CURL_ERROR_SIZE] = {0};

  lib.curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  // Callers build and encode their URLs; removing "." and ".." segments would request another
  // resource than the one named (and signed): S3 keys may hold such parts.
  lib.curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  // NOSIGNAL keeps curl from using signals for its time-outs, which matters when several threads
  // send.
  lib.curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib.curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  // The command's deadline cuts both limits to what is left of it.
  std::chrono::milliseconds timeout = request.timeout;
  bool deadline_cut = false;
  if (auto left = time_left()) {
    // No time is left, so the request fails without contacting the host and marks the command as
    // cut.
    if (left->count() == 0) {
      note_deadline_cut();
      throw TransportError("The command's deadline of " + seconds_text(deadline_total()) +
                               " passed before the request to " + parts.host,
                           false, ErrorKind::timeout);
    }
    // With a 30000 ms request limit and 12000 ms left, the limit becomes 12000 and a time-out is
    // reported as the deadline's.
    if (*left < timeout) {
      timeout = *left;
      deadline_cut = true;
    }
  }
  std::chrono::milliseconds connect = timeout;
  // The connect limit is the smaller of the whole limit and the set connect limit: 5000 and 12000
  // give 5000.
  if (connect_limit().count() > 0 && connect_limit() < connect) connect = connect_limit();
  lib.curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  lib.curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
  const std::string ca_file = ca_file_for(request);
  // With no file from the request or the environment, curl keeps its default store.
  if (!ca_file.empty()) lib.curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
  lib.curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  lib.curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  lib.curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
  // Lives on this stack frame, which lasts through curl_easy_perform.
  BodyTarget target{curl, &response.body, &request.body_sink, nullptr};
  lib.curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);
  lib.curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, write_header);
  lib.curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.headers);
  // Compressed answers are decoded transparently.
  lib.curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");

  const std::string& method = request.method;
  if (method == "GET") {
    lib.curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    lib.curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    // POSTFIELDS alone makes curl send POST, so only other methods need CUSTOMREQUEST.
    if (method != "POST") lib.curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    // POST, PUT and PATCH always send a body, even an empty one; other methods send one only when
    // it is non-empty. The explicit size lets the body hold NUL bytes.
    if (method == "POST" || method == "PUT" || method == "PATCH" || !request.body.empty()) {
      lib.curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
      lib.curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
  }

  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list(nullptr, lib.curl_slist_free_all);
  // curl_slist_append returns the head, which for a non-empty list is the same pointer. Releasing
  // before reset stops unique_ptr from freeing that pointer when it is set again.
  auto add = [&](const std::string& line) {
    curl_slist* next = lib.curl_slist_append(list.get(), line.c_str());
    if (!next) throw Error("Could not build the request headers", ErrorKind::network);
    list.release();
    list.reset(next);
  };
  bool has_content_type = false;
  for (const auto& [name, value] : request.headers) {
    if (text::lower(name) == "content-type") has_content_type = true;
    // curl drops "Name:" headers; "Name;" sends the header with an empty value.
    add(value.empty() ? name + ";" : name + ": " + value);
  }
  // Keep curl from adding headers the caller did not ask for (a signed request must match).
  if (!has_content_type) add("Content-Type:");
  // An empty "Expect:" stops curl from adding its 100-continue header for larger bodies.
  add("Expect:");
  lib.curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.get());

  CURLcode code = lib.curl_easy_perform(curl);
  // The sink's exception is checked first, so the caller sees it rather than curl's write error.
  if (target.failure) std::rethrow_exception(target.failure);
  if (code != CURLE_OK) throw_transport(code, curl, parts.host, timeout, deadline_cut, error_buffer);
  // Any HTTP status, including 4xx and 5xx, is returned rather than thrown.
  lib.curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

std::string url_encode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  // Bytes are read as unsigned so high bytes encode right: 0xE9 gives "%E9", and a space gives
  // "%20".
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string url_encode_path(std::string_view path) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    // Each segment is encoded alone and the slashes are kept: "a b/c" gives "a%20b/c", and empty
    // segments survive, so "/x/" stays "/x/".
    std::size_t slash = path.find('/', start);
    out += url_encode(
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return out;
    out += '/';
    start = slash + 1;
  }
}

}  // namespace orvane::net
