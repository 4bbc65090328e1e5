#pragma once
/// A fresh, empty AWS account on a moto_server, for tests that need account-wide state of their own.
#include <memory>
#include <string>

#include "temp_dir.h"

namespace orvane::testing {

/// Assumes a role in a new random account id of the moto_server at `moto_url` and sets its
/// temporary credentials as AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY and AWS_SESSION_TOKEN for the
/// object's lifetime (restored afterwards). moto keeps IAM users, the password policy and every
/// regional resource per account, so each instance starts from an empty account whatever other
/// tests of the run have created. Requests signed with these credentials (the Authorization
/// header) reach the account; pre-signed URLs reach moto's default account instead.
class MotoAccount {
 public:
  explicit MotoAccount(const std::string& moto_url);
  ~MotoAccount();
  MotoAccount(const MotoAccount&) = delete;
  MotoAccount& operator=(const MotoAccount&) = delete;

  /// The twelve-digit account id.
  const std::string& account_id() const { return account_id_; }

 private:
  std::string account_id_;
  std::unique_ptr<ScopedEnv> key_, secret_, token_;
};

}  // namespace orvane::testing
