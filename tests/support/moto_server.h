#pragma once
/// A moto_server (AWS API emulator) for tests, and the environment that points the AWS client at it.
#include <string>

#include "temp_dir.h"

namespace orvane::testing {

/// The moto_server of this test process. Under CTest the fixture of moto_server.cmake has
/// started one and ORVANE_MOTO_STATE names its state directory; otherwise one is started on a
/// free loopback port at first use and stopped when the process exits.
class MotoServer {
 public:
  static MotoServer& shared();
  ~MotoServer();
  MotoServer(const MotoServer&) = delete;
  MotoServer& operator=(const MotoServer&) = delete;

  /// "http://127.0.0.1:<port>"
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

 private:
  MotoServer();
  int port_ = 0;
  int pid_ = 0;  ///< the server we started ourselves, 0 when the fixture owns it
};

/// Points every AWS service at `endpoint` with dummy keys and region us-east-1 in a temporary
/// HOME (no shared files, no instance metadata look-ups); restores everything on destruction.
class FakeAwsEnvironment {
 public:
  explicit FakeAwsEnvironment(const std::string& endpoint);

 private:
  TempHome home_;
  ScopedEnv endpoint_, key_, secret_, token_, region_, default_region_, profile_, metadata_, config_,
      credentials_, max_attempts_, retry_mode_;
};

}  // namespace orvane::testing
