// Retry-After on 429/503, the command's deadline and the CA bundle settings of the HTTP layer.
#include "net/retry_after.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/error.h"
#include "core/process.h"
#include "core/time.h"
#include "fault_server.h"
#include "net/deadline.h"
#include "net/http.h"
#include "temp_dir.h"

extern char** environ;

namespace orvane::net {
namespace {

using namespace std::chrono_literals;
using testing::Fault;
using testing::FaultServer;
using testing::PlainReply;

// Builds an upstream that returns the same status, a fixed JSON body and the given headers for
// every request. The headers are captured by value, so the returned lambda owns its own copy.
FaultServer::Upstream answering(int status, std::map<std::string, std::string> headers = {}) {
  return [status, headers](const testing::RecordedRequest&) {
    return PlainReply{.status = status, .body = "{\"ok\": true}", .headers = headers};
  };
}

// now is fixed at 09:00:00 UTC. The rows expect: "3" gives 3000 ms, " 0 " is trimmed to 0, and an
// HTTP date five seconds later gives 5000. A date an hour in the past gives 0, not a negative
// wait. Text, a negative number or an empty value gives no wait at all.
TEST(RetryAfter, ReadsSecondsAndHttpDates) {
  const TimePoint now = parse_iso("2026-03-01T09:00:00Z");
  struct Row {
    std::string header;
    std::optional<long long> ms;
  };
  const std::vector<Row> rows = {
      {"3", 3000},
      {" 0 ", 0},
      {"Sun, 01 Mar 2026 09:00:05 GMT", 5000},
      {"Sun, 01 Mar 2026 08:00:00 GMT", 0},
      {"soon", std::nullopt},
      {"-1", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.header);
    HttpResponse response{.status = 429};
    if (!row.header.empty()) response.headers["retry-after"] = row.header;
    const auto wait = retry_after(response, now);
    // ASSERT stops the test on a mismatch, so the dereference below never reads an empty optional.
    ASSERT_EQ(wait.has_value(), row.ms.has_value());
    if (wait) {
      EXPECT_EQ(wait->count(), *row.ms);
    }
  }
  EXPECT_FALSE(retry_after(HttpResponse{.status = 429}, now));
}

// A 429 with Retry-After is sent again after the wait it names; a wait beyond the bound, other
// errors and a service that keeps refusing end with the answer itself.
TEST(RetryAfter, WaitsWhatTheServiceAsksWithinBounds) {
  std::vector<std::chrono::milliseconds> waits;
  // The sleep hook records each wait instead of sleeping, so the test runs quickly and can see
  // every requested wait.
  RetryAfterPolicy policy{.sleep = [&](std::chrono::milliseconds w) { waits.push_back(w); }};
  HttpClient http;

  // With throttle_once, the first request gets a 429 carrying Retry-After 2 and the second reaches
  // the upstream's 200. That gives two requests and a single wait of 2000 ms.
  FaultServer once(answering(200), Fault::throttle_once);
  once.set_retry_after("2");
  EXPECT_EQ(send_honouring_retry_after(http, {.url = once.url() + "/a"}, policy).status, 200);
  EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>{2000ms});
  EXPECT_EQ(once.requests().size(), 2u);

  waits.clear();
  once.set_fault(Fault::throttle_once);
  // 3600 s is beyond the policy's default bound, so the 429 comes back at once, with no wait and
  // no second request.
  once.set_retry_after("3600");
  EXPECT_EQ(send_honouring_retry_after(http, {.url = once.url() + "/a"}, policy).status, 429);
  EXPECT_TRUE(waits.empty());

  FaultServer failing(answering(200), Fault::error_always);
  // A 500 is not retried: the server records exactly one request.
  EXPECT_EQ(send_honouring_retry_after(http, {.url = failing.url() + "/b"}, policy).status, 500);
  EXPECT_EQ(failing.requests().size(), 1u);

  // waits still holds nothing at this point, because the 3600 s case and the 500 added none. A 503
  // that always asks for 1 s yields three requests and two waits of 1000 ms, so the default policy
  // allows three attempts in all.
  FaultServer busy(answering(503, {{"Retry-After", "1"}}));
  EXPECT_EQ(send_honouring_retry_after(http, {.url = busy.url() + "/c"}, policy).status, 503);
  EXPECT_EQ(busy.requests().size(), 3u);
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{1000ms, 1000ms}));

  // A 503 naming no time is an outage: handed back at once.
  FaultServer down(answering(503));
  EXPECT_EQ(send_honouring_retry_after(http, {.url = down.url() + "/e"}, policy).status, 503);
  EXPECT_EQ(down.requests().size(), 1u);

  // A 429 without the header: a short default wait.
  waits.clear();
  FaultServer bare(answering(429));
  // The result is ignored here; only the waits matter. Without the header, each retry waits 1000
  // ms, for the same three attempts.
  send_honouring_retry_after(http, {.url = bare.url() + "/d"}, policy);
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{1000ms, 1000ms}));
}

// Under a deadline a hanging server is given up when it passes, and later requests fail at
// once; the errors say it was the deadline and are not worth another attempt.
TEST(Deadline, CutsRequestsAndRefusesNewOnes) {
  FaultServer hanging(answering(200), Fault::hang);
  start_deadline({.total = 300ms});
  const auto start = std::chrono::steady_clock::now();
  try {
    HttpClient().send({.url = hanging.url() + "/slow", .timeout = 60s});
    ADD_FAILURE() << "no error";
  } catch (const TransportError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::timeout);
    // A deadline failure is reported as a time-out but marked not transient, so a retry loop gives
    // up instead of trying again.
    EXPECT_FALSE(e.transient());
    EXPECT_EQ(std::string(e.what()), "Request to 127.0.0.1 stopped at the command's deadline of 0.3 s");
  }
  // The check is generous (5 s) but still far below the 60 s request time-out, which shows the
  // deadline is what ended the request.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  try {
    HttpClient().send({.url = hanging.url() + "/next"});
    ADD_FAILURE() << "no error";
  } catch (const TransportError& e) {
    EXPECT_NE(std::string(e.what()).find("passed before the request to 127.0.0.1"), std::string::npos);
  }
  // The second send failed without contacting the server: the server recorded only the first
  // request.
  EXPECT_EQ(hanging.requests().size(), 1u);
  // clear_deadline is called so that the request below, and later tests, run without the 300 ms
  // limit.
  clear_deadline();

  // Without one, the request's own time-out applies and may be retried.
  try {
    HttpClient().send({.url = hanging.url() + "/own", .timeout = 200ms});
    ADD_FAILURE() << "no error";
  } catch (const TransportError& e) {
    EXPECT_TRUE(e.transient());
  }
}

TEST(Deadline, SettingsFromOptionsThenEnvironment) {
  testing::ScopedEnv total("ORVANE_TIMEOUT", "45");
  testing::ScopedEnv connect("ORVANE_CONNECT_TIMEOUT", std::nullopt);
  DeadlineSettings fallback{.total = 600s, .connect = 10s};
  // With empty options, ORVANE_TIMEOUT = "45" sets the total to 45 s. The connect time-out is
  // unset in the environment, so it falls back to 10 s.
  EXPECT_EQ(resolve_deadline("", "", fallback).total, 45s);
  EXPECT_EQ(resolve_deadline("", "", fallback).connect, 10s);
  // Options take precedence over the environment, and fractions are allowed: "1.5" gives 1500 ms.
  // Zero, a negative number, a word or a unit suffix such as "5s" raise UsageError.
  EXPECT_EQ(resolve_deadline("1.5", "2", fallback).total, 1500ms);
  EXPECT_EQ(resolve_deadline("1.5", "2", fallback).connect, 2s);
  for (const std::string bad : {"0", "-3", "ten", "5s"})
    EXPECT_THROW(resolve_deadline(bad, "", fallback), UsageError);
}

// A TLS server with a certificate of its own: refused against the system's store, accepted
// when SSL_CERT_FILE or CURL_CA_BUNDLE names that certificate (the first winning).
TEST(CaBundle, EnvironmentNamesTheCertificatesToTrust) {
  testing::TempDir dir;
  const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  // Makes a self-signed certificate for the loopback IP, valid for two days. The subjectAltName
  // entry lets the host check pass when connecting by IP address.
  const auto made =
      run_process({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                   "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                  {});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  // The port is derived from the process id and falls between 20000 and 39999, so test processes
  // running at the same time are unlikely to pick the same one.
  const int port = 20000 + static_cast<int>(::getpid() % 20000);
  const std::string accept = std::to_string(port);
  const char* argv[] = {"openssl",    "s_server", "-quiet",    "-accept", accept.c_str(), "-cert",
                        cert.c_str(), "-key",     key.c_str(), "-www",    nullptr};
  pid_t server = 0;
  ASSERT_EQ(posix_spawnp(&server, "openssl", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  const std::string url = "https://127.0.0.1:" + accept + "/";
  // Both variables are unset for the rest of the test, so the baseline request checks against the
  // system's certificate store.
  testing::ScopedEnv no_curl("CURL_CA_BUNDLE", std::nullopt);
  testing::ScopedEnv no_ssl("SSL_CERT_FILE", std::nullopt);
  bool up = false;
  // Polls up to 100 times, 50 ms apart. A TLS error means the server is listening but its
  // certificate is refused, which counts as up, as does a successful answer. Any other transport
  // error means it has not started yet.
  for (int i = 0; i < 100 && !up; ++i) {
    try {
      HttpClient().send({.url = url, .timeout = 2s});
      up = true;
    } catch (const TransportError& e) {
      up = std::string(e.what()).find("TLS") != std::string::npos;
      if (!up) std::this_thread::sleep_for(50ms);
    }
  }
  ASSERT_TRUE(up) << "openssl s_server did not start";
  // Against the system store, the self-signed certificate is refused.
  EXPECT_THROW(HttpClient().send({.url = url, .timeout = 5s}), TransportError);
  {
    testing::ScopedEnv trust("SSL_CERT_FILE", cert);
    EXPECT_EQ(HttpClient().send({.url = url, .timeout = 5s}).status, 200);
  }
  {
    testing::ScopedEnv trust("CURL_CA_BUNDLE", cert);
    // SSL_CERT_FILE here names the key file, which holds no certificate. The request still
    // succeeds, so CURL_CA_BUNDLE is the one used when both are set.
    testing::ScopedEnv other("SSL_CERT_FILE", key);
    EXPECT_EQ(HttpClient().send({.url = url, .timeout = 5s}).status, 200);
    // An explicit ca_file naming the certificate also succeeds, with both variables still set.
    EXPECT_EQ(HttpClient().send({.url = url, .timeout = 5s, .ca_file = cert}).status, 200);
  }
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
}

}  // namespace
}  // namespace orvane::net
