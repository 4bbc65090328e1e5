// The standard retry behaviour of the AWS clients, against moto_server behind a fault server.
#include "aws/retry.h"

#include <gtest/gtest.h>

#include <random>

#include "aws/s3.h"
#include "core/error.h"
#include "core/fs.h"
#include "fault_server.h"
#include "moto_server.h"
#include "net/deadline.h"

namespace orvane::aws {
namespace {

using testing::FakeAwsEnvironment;
using testing::Fault;
using testing::FaultServer;
using testing::MotoServer;
using testing::ScopedEnv;

std::string unique_bucket() {
  static std::mt19937_64 rng{std::random_device{}()};
  return "orvane-retry-" + std::to_string(rng() % 100000000000ULL);
}

// Policy from the environment, then the profile's config file, then the mode's default.
TEST(RetryPolicy, ResolvesModeAndAttemptsLikeTheAwsCli) {
  FakeAwsEnvironment env("http://127.0.0.1:9");
  testing::TempDir dir;
  const auto config = (dir / "config").string();
  fs::write_file(config, "[default]\nretry_mode = legacy\n[profile ci]\nmax_attempts = 7\n");
  struct Row {
    std::string mode_env, attempts_env, profile;
    RetryMode mode;
    int attempts;
  };
  const std::vector<Row> rows = {
      {"", "", "none", RetryMode::standard, 3},         {"legacy", "", "none", RetryMode::legacy, 5},
      {"adaptive", "", "none", RetryMode::adaptive, 3}, {"standard", "10", "none", RetryMode::standard, 10},
      {"", "", "default", RetryMode::legacy, 5},        {"", "", "ci", RetryMode::standard, 7},
      {"", "2", "ci", RetryMode::standard, 2},          {"standard", "", "default", RetryMode::standard, 3},
  };
  ScopedEnv config_file("AWS_CONFIG_FILE", config);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode_env + "/" + row.attempts_env + "/" + row.profile);
    ScopedEnv mode("AWS_RETRY_MODE", row.mode_env);
    ScopedEnv attempts("AWS_MAX_ATTEMPTS", row.attempts_env);
    const RetryPolicy policy = resolve_retry_policy({}, row.profile);
    EXPECT_EQ(policy.mode, row.mode);
    EXPECT_EQ(policy.max_attempts, row.attempts);
  }
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"AWS_RETRY_MODE", "fast"}, {"AWS_MAX_ATTEMPTS", "0"}, {"AWS_MAX_ATTEMPTS", "three"}}) {
    ScopedEnv bad(name, value);
    EXPECT_THROW(resolve_retry_policy({}, "none"), UsageError) << name << "=" << value;
  }
}

// Full jitter: a uniform share of a ceiling that doubles from one second up to twenty.
TEST(RetryPolicy, BackoffIsFullJitterUnderADoublingCeiling) {
  RetryPolicy policy;
  policy.random = [] { return 0.999999; };
  EXPECT_EQ(policy.backoff(1).count(), 999);
  EXPECT_EQ(policy.backoff(2).count(), 1999);
  EXPECT_EQ(policy.backoff(3).count(), 3999);
  EXPECT_EQ(policy.backoff(6).count(), 19999);
  EXPECT_EQ(policy.backoff(40).count(), 19999);
  policy.random = [] { return 0.25; };
  EXPECT_EQ(policy.backoff(3).count(), 1000);
  policy.random = [] { return 0.0; };
  EXPECT_EQ(policy.backoff(5).count(), 0);
}

class RetryOnMoto : public ::testing::Test {
 protected:
  RetryOnMoto() : proxy_(FaultServer::forward_to(MotoServer::shared().url())), env_(proxy_.url()) {}

  std::shared_ptr<Session> session(std::optional<int> attempts = std::nullopt,
                                   std::chrono::milliseconds timeout = std::chrono::milliseconds(20000)) {
    ClientConfig config;
    config.timeout = timeout;
    config.retry.max_attempts = attempts;
    config.retry.sleep = [this](std::chrono::milliseconds wait) { waits_.push_back(wait); };
    config.retry.random = [] { return 0.5; };
    return make_session(std::move(config));
  }

  FaultServer proxy_;
  FakeAwsEnvironment env_;
  std::vector<std::chrono::milliseconds> waits_;
};

// One 500, 429 or cut answer per call is retried after a jittered wait and the call succeeds;
// the retry is the same call, signed again.
TEST_F(RetryOnMoto, TransientFaultsOnceAreRetried) {
  S3Client s3(session());
  const std::string bucket = unique_bucket();
  s3.create_bucket(bucket);
  s3.put_object({.bucket = bucket, .key = "k", .body = std::string(4000, 'x')});
  for (Fault fault : {Fault::error_once, Fault::throttle_once, Fault::cut_once}) {
    SCOPED_TRACE(static_cast<int>(fault));
    proxy_.set_fault(fault);
    waits_.clear();
    const int before = proxy_.faults();
    EXPECT_EQ(s3.get_object(bucket, "k").body, std::string(4000, 'x'));
    EXPECT_EQ(proxy_.faults(), before + 1);
    ASSERT_EQ(waits_.size(), 1u);
    EXPECT_EQ(waits_[0].count(), 500);
    bool listed = false;
    for (const auto& found : s3.list_buckets()) listed = listed || found.name == bucket;
    EXPECT_TRUE(listed);
  }
}

// A fault that persists ends after the policy's attempts with the service's error; a client
// error is never sent twice.
TEST_F(RetryOnMoto, PersistentFaultsStopAtMaxAttempts) {
  proxy_.set_fault(Fault::error_always);
  for (int attempts : {3, 5, 1}) {
    waits_.clear();
    const auto before = proxy_.requests().size();
    S3Client s3(session(attempts == 3 ? std::nullopt : std::optional<int>(attempts)));
    try {
      s3.list_buckets();
      ADD_FAILURE() << "no error";
    } catch (const ServiceError& e) {
      EXPECT_EQ(e.http_status(), 500);
      EXPECT_TRUE(is_retryable(e));
    }
    EXPECT_EQ(proxy_.requests().size() - before, static_cast<std::size_t>(attempts));
    ASSERT_EQ(waits_.size(), static_cast<std::size_t>(attempts - 1));
    for (std::size_t i = 0; i < waits_.size(); ++i) EXPECT_EQ(waits_[i].count(), 500 << i);
  }
  proxy_.set_fault(Fault::none);
  S3Client s3(session());
  waits_.clear();
  const auto before = proxy_.requests().size();
  EXPECT_THROW(s3.head_bucket(unique_bucket()), ServiceError);
  EXPECT_EQ(proxy_.requests().size() - before, 1u);
  EXPECT_TRUE(waits_.empty());
}

// A streamed answer cut short is not sent again (its first part already reached the caller);
// an endpoint that never answers is given up after each attempt's time-out.
TEST_F(RetryOnMoto, StreamedCutsAreNotRepeatedAndHangsTimeOut) {
  S3Client s3(session());
  const std::string bucket = unique_bucket();
  s3.create_bucket(bucket);
  s3.put_object({.bucket = bucket, .key = "k", .body = std::string(4000, 'y')});
  proxy_.set_fault(Fault::cut_once);
  std::string streamed;
  try {
    s3.get_object(bucket, "k", [&](std::string_view piece) { streamed += piece; });
    ADD_FAILURE() << "no error";
  } catch (const net::TransportError& e) {
    EXPECT_TRUE(e.transient());
  }
  EXPECT_LT(streamed.size(), 4000u);
  EXPECT_TRUE(waits_.empty());

  proxy_.set_fault(Fault::hang);
  S3Client slow(session(2, std::chrono::milliseconds(300)));
  const auto before = proxy_.requests().size();
  try {
    slow.list_buckets();
    ADD_FAILURE() << "no error";
  } catch (const net::TransportError& e) {
    EXPECT_NE(std::string(e.what()).find("timed out"), std::string::npos) << e.what();
  }
  EXPECT_EQ(proxy_.requests().size() - before, 2u);

  // Under a command deadline the retries stop when it passes, with a message saying so.
  net::start_deadline({.total = std::chrono::milliseconds(400)});
  S3Client bounded(session(10, std::chrono::milliseconds(20000)));
  try {
    bounded.list_buckets();
    ADD_FAILURE() << "no error";
  } catch (const net::TransportError& e) {
    EXPECT_FALSE(e.transient());
    EXPECT_EQ(e.kind(), ErrorKind::timeout);
    EXPECT_NE(std::string(e.what()).find("deadline of 0.4 s"), std::string::npos) << e.what();
  }
  net::clear_deadline();
}

}  // namespace
}  // namespace orvane::aws
