#include "moto_server.h"

#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace orvane::testing {

namespace {

bool answers(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(1);
  client.set_read_timeout(30);
  auto result = client.Get("/moto-api/");
  return result && result->status == 200;
}

}  // namespace

MotoServer& MotoServer::shared() {
  static MotoServer server;
  return server;
}

MotoServer::MotoServer() {
  if (const char* state = std::getenv("ORVANE_MOTO_STATE"); state && *state) {
    std::ifstream in(std::string(state) + "/port");
    // The fixture waited for the server before any test started.
    if (!(in >> port_)) {
      throw std::runtime_error(std::string("moto_server fixture in ") + state + " is not running");
    }
    return;
  }
  port_ = free_port();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Its own process group, so stopping it also stops anything it spawned.
    setsid();
    std::string port = std::to_string(port_);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execlp("moto_server", "moto_server", "-H", "127.0.0.1", "-p", port.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  pid_ = pid;
  for (int i = 0; i < 600; ++i) {
    if (answers(port_)) return;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = 0;
      throw std::runtime_error("moto_server exited before answering (is it installed?)");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(-pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = 0;
  throw std::runtime_error("moto_server did not answer within 60 s");
}

MotoServer::~MotoServer() {
  if (pid_ > 0) {
    kill(-pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

FakeAwsEnvironment::FakeAwsEnvironment(const std::string& endpoint)
    : endpoint_("AWS_ENDPOINT_URL", endpoint),
      key_("AWS_ACCESS_KEY_ID", "AKIDTESTING"),
      secret_("AWS_SECRET_ACCESS_KEY", "testing-secret"),
      token_("AWS_SESSION_TOKEN", std::nullopt),
      region_("AWS_REGION", "us-east-1"),
      default_region_("AWS_DEFAULT_REGION", std::nullopt),
      profile_("AWS_PROFILE", std::nullopt),
      metadata_("AWS_EC2_METADATA_DISABLED", "true"),
      config_("AWS_CONFIG_FILE", (home_.path() / ".aws/config").string()),
      credentials_("AWS_SHARED_CREDENTIALS_FILE", (home_.path() / ".aws/credentials").string()),
      max_attempts_("AWS_MAX_ATTEMPTS", std::nullopt),
      retry_mode_("AWS_RETRY_MODE", std::nullopt) {}

}  // namespace orvane::testing
