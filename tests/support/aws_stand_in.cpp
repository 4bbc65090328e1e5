/*
 * Relays requests to the emulator while letting tests intercept single JSON-protocol operations.
 * The constructor routes GET, POST, PUT, DELETE and PATCH on any path to forward(), and routes
 * POST "/" to a handler that reads the operation from X-Amz-Target. That handler uses the handler
 * registered by on_target() if there is one; otherwise it relays the request and passes the answer
 * through the on_forwarded() filter. Registration and that handler share targets_ and filter_
 * under mutex_.
 */
#include "aws_stand_in.h"

namespace orvane::testing {

namespace {

// Opens a new client for each call and copies back the status, headers and body. When no answer
// arrives (a refused connection or the 60-second read timeout), it replies 502 instead.
void forward_request(const std::string& host, int port, const httplib::Request& req, httplib::Response& res) {
  httplib::Client client(host, port);
  client.set_read_timeout(60);
  httplib::Headers headers;
  for (const auto& [name, value] : req.headers) {
    // httplib sets these itself for the forwarded request.
    if (name == "Content-Length" || name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT")
      continue;
    headers.emplace(name, value);
  }
  const std::string type = req.get_header_value("Content-Type");
  httplib::Result result = req.method == "GET"      ? client.Get(req.target, headers)
                           : req.method == "DELETE" ? client.Delete(req.target, headers, req.body, type)
                           : req.method == "PUT"    ? client.Put(req.target, headers, req.body, type)
                           : req.method == "HEAD"   ? client.Head(req.target, headers)
                                                    : client.Post(req.target, headers, req.body, type);
  if (!result) {
    res.status = 502;
    res.set_content("upstream unreachable", "text/plain");
    return;
  }
  res.status = result->status;
  for (const auto& [name, value] : result->headers) {
    if (name == "Content-Length" || name == "Transfer-Encoding" || name == "Connection") continue;
    res.set_header(name, value);
  }
  res.set_content(result->body, result->get_header_value("Content-Type"));
}

}  // namespace

AwsStandIn::AwsStandIn(const std::string& upstream) {
  const std::string rest = upstream.substr(upstream.find("://") + 3);
  upstream_host_ = rest.substr(0, rest.find(':'));
  upstream_port_ = std::stoi(rest.substr(rest.find(':') + 1));
  for (const char* method : {"GET", "POST", "PUT", "DELETE", "PATCH"}) {
    on(method, ".*", [this](const httplib::Request& req, httplib::Response& res) { forward(req, res); });
  }
  on("POST", "/", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string target = req.get_header_value("X-Amz-Target");
    // Takes the text after the last dot, so "Service.LookupEvents" gives "LookupEvents". Without a
    // dot, rfind yields npos, npos + 1 wraps to 0, and the whole target is used.
    const std::string operation = target.substr(target.rfind('.') + 1);
    Handler handler;
    std::function<void(const std::string&, httplib::Response&)> filter;
    {
      std::lock_guard lock(mutex_);
      auto it = targets_.find(operation);
      if (!target.empty() && it != targets_.end()) handler = it->second;
      if (!target.empty()) filter = filter_;
    }
    if (handler) return handler(req, res);
    forward(req, res);
    // Only relayed answers reach the filter, and only for requests that carried an X-Amz-Target.
    if (filter) filter(operation, res);
  });
}

void AwsStandIn::forward(const httplib::Request& req, httplib::Response& res) const {
  forward_request(upstream_host_, upstream_port_, req, res);
}

void AwsStandIn::on_target(const std::string& operation, std::string body) {
  on_target(operation, [body = std::move(body)](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/x-amz-json-1.1");
  });
}

void AwsStandIn::on_target(const std::string& operation, Handler handler) {
  std::lock_guard lock(mutex_);
  targets_[operation] = std::move(handler);
}

void AwsStandIn::on_forwarded(std::function<void(const std::string&, httplib::Response&)> filter) {
  std::lock_guard lock(mutex_);
  filter_ = std::move(filter);
}

}  // namespace orvane::testing
