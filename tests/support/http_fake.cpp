#include "http_fake.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <regex>
#include <stdexcept>

namespace orvane::testing {

namespace {
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

struct HttpFake::Route {
  std::string method;
  std::regex path;
  Handler handler;
};

std::string RecordedRequest::header(const std::string& name) const {
  auto it = headers.find(lower(name));
  return it == headers.end() ? std::string() : it->second;
}

HttpFake::HttpFake() {
  // Catch-all routes dispatching to our own table, so tests can add routes while serving.
  auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest record;
    record.method = req.method;
    record.path = req.path;
    record.target = req.target;
    for (const auto& [k, v] : req.params) record.params.emplace(k, v);
    for (const auto& [k, v] : req.headers) record.headers[lower(k)] = v;
    record.body = req.body;
    std::shared_ptr<Route> match;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(std::move(record));
      for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
        if ((*it)->method == req.method && std::regex_match(req.path, (*it)->path)) {
          match = *it;
          break;
        }
      }
    }
    if (!match) {
      res.status = 404;
      res.set_content("no fake route for " + req.method + " " + req.path, "text/plain");
      return;
    }
    auto& mutable_req = const_cast<httplib::Request&>(req);
    std::regex_match(mutable_req.path, mutable_req.matches, match->path);
    match->handler(req, res);
  };
  server_.Get(".*", dispatch);
  server_.Post(".*", dispatch);
  server_.Put(".*", dispatch);
  server_.Patch(".*", dispatch);
  server_.Delete(".*", dispatch);
  server_.Options(".*", dispatch);
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("HttpFake: cannot bind a loopback port");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  for (int i = 0; i < 500 && !server_.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

HttpFake::~HttpFake() {
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string HttpFake::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void HttpFake::on(const std::string& method, const std::string& path, Handler handler) {
  auto route = std::make_shared<Route>(Route{method, std::regex(path), std::move(handler)});
  std::lock_guard lock(mutex_);
  routes_.push_back(std::move(route));
}

void HttpFake::respond(const std::string& method, const std::string& path, int status, std::string body,
                       std::string content_type) {
  on(method, path,
     [status, body = std::move(body), content_type = std::move(content_type)](const httplib::Request&,
                                                                              httplib::Response& res) {
       res.status = status;
       res.set_content(body, content_type.c_str());
     });
}

std::vector<RecordedRequest> HttpFake::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

RecordedRequest HttpFake::last_request() const {
  std::lock_guard lock(mutex_);
  if (requests_.empty()) throw std::runtime_error("HttpFake: no request received");
  return requests_.back();
}

void HttpFake::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

}  // namespace orvane::testing
