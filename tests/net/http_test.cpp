/*
 * Tests HttpClient against an in-process fake server. It checks that method, headers and a binary
 * body are sent as given, and that every status comes back as a response rather than an error.
 * Redirects must be followed only on request, and transport failures and bad JSON must become
 * errors whose messages leave out the query string. It also checks that one client can be shared
 * across threads, and that the URL-encoding helpers encode the expected characters.
 */
#include "net/http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/error.h"
#include "http_fake.h"
#include "temp_dir.h"

namespace orvane::net {
namespace {

using testing::HttpFake;

// Sends one request and returns the error it throws (fails the test when none is thrown).
Error send_error(const HttpRequest& request) {
  // Catches by value, so the caller receives a copy of the thrown Error. When nothing is thrown,
  // the test is marked failed and a placeholder is returned, so the caller's checks still run.
  try {
    HttpClient().send(request);
  } catch (const Error& e) {
    return e;
  }
  ADD_FAILURE() << "no error for " << request.url;
  return Error("none");
}

TEST(HttpClient, SendsMethodHeadersAndBodyAndReturnsAnyStatus) {
  HttpFake fake;
  // The regex capture (\d+) reaches the handler as req.matches[1] and is echoed back in X-Item-Id,
  // which proves the path reached the server intact.
  fake.on("GET", "/items/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 404;
    res.set_header("X-Item-Id", req.matches[1].str());
    res.set_header("X-Multi", "a");
    res.set_content("{\"missing\": true}", "application/json");
  });
  fake.on("POST", "/items", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 201;
    res.set_content(req.body, "text/plain");
  });
  fake.on("PUT", "/items/1", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  fake.on("DELETE", "/items/1", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });

  HttpClient client;
  HttpResponse get =
      client.send({.url = fake.url() + "/items/42?x=a%20b", .headers = {{"Authorization", "Bearer t"}}});
  EXPECT_EQ(get.status, 404);
  EXPECT_FALSE(get.ok());
  // Response header names are stored in lower case, so the handler's "X-Item-Id" is read back as
  // "x-item-id".
  EXPECT_EQ(get.headers.at("x-item-id"), "42");
  EXPECT_EQ(get.headers.at("content-type"), "application/json");
  // json() parses the body whatever the status, here a 404.
  EXPECT_EQ(get.json()["missing"], true);
  // The response's url is the request URL with its query removed.
  EXPECT_EQ(get.url, fake.url() + "/items/42");
  auto seen = fake.last_request();
  EXPECT_EQ(seen.header("authorization"), "Bearer t");
  EXPECT_EQ(seen.header("content-type"), "");  // curl adds none of its own
  EXPECT_EQ(seen.params.find("x")->second, "a b");

  HttpResponse post = client.send({.method = "POST",
                                   .url = fake.url() + "/items",
                                   .headers = {{"Content-Type", "application/json"}},
                                   .body = std::string("{\"a\":1}\0tail", 12)});
  EXPECT_EQ(post.status, 201);
  EXPECT_EQ(post.body, std::string("{\"a\":1}\0tail", 12));
  EXPECT_EQ(fake.last_request().header("content-type"), "application/json");

  struct Row {
    std::string method;
    long status;
  };
  // No handler is registered for HEAD, so the fake answers 404. The client still reports that 404
  // as an ordinary status.
  for (const Row& row : std::vector<Row>{{"PUT", 204}, {"DELETE", 200}, {"HEAD", 404}}) {
    SCOPED_TRACE(row.method);
    HttpResponse r = client.send({.method = row.method, .url = fake.url() + "/items/1"});
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(fake.last_request().method, row.method);
  }
}

TEST(HttpClient, FollowsRedirectsOnlyWhenAsked) {
  HttpFake fake;
  fake.on("GET", "/old",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new", 302); });
  fake.respond("GET", "/new", 200, "arrived", "text/plain");
  HttpClient client;
  // Without follow_redirects the 302 itself is returned, along with its Location header.
  HttpResponse stay = client.send({.url = fake.url() + "/old"});
  EXPECT_EQ(stay.status, 302);
  EXPECT_EQ(stay.headers.at("location"), "/new");
  HttpResponse go = client.send({.url = fake.url() + "/old", .follow_redirects = true});
  EXPECT_EQ(go.status, 200);
  EXPECT_EQ(go.body, "arrived");
  // After a redirect is followed, only the final response's headers are kept, so the 302's
  // Location header is gone.
  EXPECT_FALSE(go.headers.count("location"));  // only the final answer's headers
}

TEST(HttpClient, TransportFailuresAreNetworkErrorsNamingTheHost) {
  int port = testing::free_port();
  Error refused = send_error({.url = "http://127.0.0.1:" + std::to_string(port) + "/x?secret=s3cr3t"});
  EXPECT_EQ(refused.kind(), ErrorKind::network);
  EXPECT_EQ(std::string(refused.what()), "Could not connect to 127.0.0.1: Connection refused");

  // The .invalid top-level domain is reserved and never resolves, so this name always fails to
  // resolve.
  Error unresolved = send_error({.url = "http://no-such-host.invalid/"});
  EXPECT_EQ(unresolved.kind(), ErrorKind::network);
  EXPECT_EQ(std::string(unresolved.what()), "Could not resolve host no-such-host.invalid");

  HttpFake fake;
  // The handler waits at most 200 × 10 ms = 2 s. Setting release once the client has given up ends
  // that wait early, so the fake can shut down promptly.
  std::atomic<bool> release{false};
  fake.on("GET", "/slow", [&](const httplib::Request&, httplib::Response& res) {
    for (int i = 0; i < 200 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    res.set_content("late", "text/plain");
  });
  Error timed_out = send_error(
      {.url = fake.url() + "/slow?X-Amz-Signature=abc", .timeout = std::chrono::milliseconds(200)});
  release = true;
  EXPECT_EQ(timed_out.kind(), ErrorKind::network);
  EXPECT_EQ(std::string(timed_out.what()), "Request to 127.0.0.1 timed out after 0.2 s");
}

TEST(HttpClient, BadJsonIsAParseErrorNamingTheUrlWithoutQuery) {
  HttpFake fake;
  fake.respond("GET", "/doc", 200, "{not json", "application/json");
  HttpResponse r = HttpClient().send({.url = fake.url() + "/doc?token=abc"});
  try {
    r.json();
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::parse);
    std::string what = e.what();
    EXPECT_NE(what.find(fake.url() + "/doc"), std::string::npos) << what;
    EXPECT_EQ(what.find("token"), std::string::npos) << what;
  }
}

// Four threads each send ten requests through a single client. Each word is unique, such as
// "t2i7", so 40 matching echoes means no response reached the wrong thread.
TEST(HttpClient, ConcurrentRequestsFromSeveralThreads) {
  HttpFake fake;
  fake.on("GET", "/echo/(\\w+)", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.matches[1].str(), "text/plain");
  });
  HttpClient client;
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        std::string word = "t" + std::to_string(t) + "i" + std::to_string(i);
        if (client.send({.url = fake.url() + "/echo/" + word}).body == word) ++good;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), 40);
}

// url_encode leaves letters, digits and - . _ ~ as they are and turns every other byte into % plus
// two upper-case hex digits. For example, the two UTF-8 bytes of é become %C3%A9, and an empty
// input stays empty.
TEST(UrlEncode, KeepsOnlyUnreservedCharacters) {
  struct Row {
    std::string in, out;
  };
  for (const Row& row : std::vector<Row>{{"AZaz09-._~", "AZaz09-._~"},
                                         {"a b+c/d", "a%20b%2Bc%2Fd"},
                                         {"=&?%", "%3D%26%3F%25"},
                                         {"\xc3\xa9", "%C3%A9"},
                                         {"", ""}}) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(url_encode(row.in), row.out);
  }
  EXPECT_EQ(url_encode_path("/dir/a b+c/"), "/dir/a%20b%2Bc/");
  EXPECT_EQ(url_encode_path("k:1"), "k%3A1");
}

}  // namespace
}  // namespace orvane::net
