#include "moto_account.h"

#include <httplib.h>

#include <random>
#include <regex>
#include <stdexcept>

namespace orvane::testing {

namespace {

std::string element(const std::string& xml, const std::string& name) {
  std::smatch match;
  if (!std::regex_search(xml, match, std::regex("<" + name + ">([^<]*)</" + name + ">"))) {
    throw std::runtime_error("moto AssumeRole answer lacks " + name + ": " + xml);
  }
  return match[1];
}

}  // namespace

MotoAccount::MotoAccount(const std::string& moto_url) {
  static std::mt19937_64 rng{std::random_device{}()};
  // moto's default account is 123456789012; ids from 2xxxxxxxxxxx never meet it.
  account_id_ = "2" + std::to_string(100000000000ULL + rng() % 800000000000ULL).substr(1);
  httplib::Client client(moto_url);
  client.set_read_timeout(30);
  // moto hands out credentials of an assumed role in whichever account the role ARN names, and
  // later attributes every request signed with them to that account.
  const httplib::Params form = {{"Action", "AssumeRole"},
                                {"Version", "2011-06-15"},
                                {"RoleArn", "arn:aws:iam::" + account_id_ + ":role/orvane-test"},
                                {"RoleSessionName", "orvane-test"}};
  const httplib::Headers headers = {
      {"Authorization",
       "AWS4-HMAC-SHA256 Credential=AKIDTESTING/20250101/us-east-1/sts/aws4_request, "
       "SignedHeaders=host, Signature=0"}};
  auto result = client.Post("/", headers, form);
  if (!result || result->status != 200) {
    throw std::runtime_error("moto AssumeRole failed: " +
                             (result ? result->body : httplib::to_string(result.error())));
  }
  key_ = std::make_unique<ScopedEnv>("AWS_ACCESS_KEY_ID", element(result->body, "AccessKeyId"));
  secret_ = std::make_unique<ScopedEnv>("AWS_SECRET_ACCESS_KEY", element(result->body, "SecretAccessKey"));
  token_ = std::make_unique<ScopedEnv>("AWS_SESSION_TOKEN", element(result->body, "SessionToken"));
}

MotoAccount::~MotoAccount() {
  // Restored in the reverse order of setting.
  token_.reset();
  secret_.reset();
  key_.reset();
}

}  // namespace orvane::testing
