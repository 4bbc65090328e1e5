#include "fault_server.h"

#include <httplib.h>

#include <cctype>

namespace orvane::testing {

FaultServer::FaultServer(Upstream upstream, Fault fault)
    : upstream_(std::move(upstream)),
      fault_(fault),
      server_([this](const RecordedRequest& request) { return answer(request); }) {}

FaultServer::Upstream FaultServer::forward_to(const std::string& url) {
  return [url](const RecordedRequest& request) {
    httplib::Client client(url);
    client.set_read_timeout(60, 0);
    httplib::Request forwarded;
    forwarded.method = request.method;
    forwarded.path = request.target;
    forwarded.body = request.body;
    for (const auto& [name, value] : request.headers) {
      // Length and framing are the client library's; compression would hide the body from the cut.
      if (name == "content-length" || name == "connection" || name == "accept-encoding" ||
          name == "transfer-encoding" || name == "expect")
        continue;
      forwarded.headers.emplace(name, value);
    }
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    if (!client.send(forwarded, response, error))
      return PlainReply{.status = 502,
                        .body = "upstream unreachable: " + httplib::to_string(error),
                        .content_type = "text/plain"};
    PlainReply reply{.status = response.status, .body = response.body};
    for (const auto& [name, value] : response.headers) {
      std::string lowered = name;
      for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lowered == "content-type") {
        reply.content_type = value;
      } else if (lowered != "content-length" && lowered != "connection" && lowered != "transfer-encoding" &&
                 lowered != "content-encoding" && lowered != "date" && lowered != "server") {
        reply.headers[name] = value;
      }
    }
    return reply;
  };
}

FaultServer::Upstream FaultServer::denying_ec2(const std::string& url) {
  return [forward = forward_to(url)](const RecordedRequest& request) {
    if (request.method == "POST" && request.body.find("Version=2016-11-15") != std::string::npos)
      return PlainReply{.status = 403,
                        .body =
                            "<Response><Errors><Error><Code>UnauthorizedOperation</Code><Message>You are "
                            "not authorized to perform this operation.</Message></Error></Errors></Response>",
                        .content_type = "text/xml"};
    return forward(request);
  };
}

void FaultServer::set_fault(Fault fault) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
  seen_.clear();
}

void FaultServer::set_retry_after(std::string value) {
  std::lock_guard lock(mutex_);
  retry_after_ = std::move(value);
}

PlainReply FaultServer::answer(const RecordedRequest& request) {
  Fault fault;
  bool first = false;
  std::string retry_after;
  {
    std::lock_guard lock(mutex_);
    fault = fault_;
    first = seen_.insert(request.method + " " + request.target + "\n" + request.body).second;
    retry_after = retry_after_;
  }
  switch (fault) {
    case Fault::none:
      break;
    case Fault::error_once:
    case Fault::error_always:
      if (fault == Fault::error_always || first) {
        ++faults_;
        return {.status = 500, .body = "Internal Server Error", .content_type = "text/plain"};
      }
      break;
    case Fault::throttle_once:
      if (first) {
        ++faults_;
        return {.status = 429,
                .body = "Too Many Requests",
                .headers = {{"Retry-After", retry_after}},
                .content_type = "text/plain"};
      }
      break;
    case Fault::hang:
      ++faults_;
      return {.hang = true};
    case Fault::cut_once:
      if (first) {
        PlainReply reply = upstream_(request);
        ++faults_;
        reply.cut_after = reply.body.size() / 2;
        return reply;
      }
      break;
  }
  return upstream_(request);
}

}  // namespace orvane::testing
