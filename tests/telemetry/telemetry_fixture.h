#pragma once
// A process client pointed at a test socket in a fresh HOME, and the events it delivered.
#include <gtest/gtest.h>

#include "core/json.h"
#include "telemetry/client.h"
#include "temp_dir.h"
#include "unix_socket_listener.h"

namespace orvane::telemetry {

class TelemetryFixture : public ::testing::Test {
 protected:
  TelemetryFixture() {
    NimbrelClient::reset_instance_for_testing();
    NimbrelClient::instance({.socket_path = listener.path(), .auto_spawn = false});
  }
  ~TelemetryFixture() override { NimbrelClient::reset_instance_for_testing(); }

  /// The events received since the last call.
  std::vector<Json> events() {
    std::vector<Json> parsed;
    for (const std::string& line : listener.take_lines()) parsed.push_back(parse_json(line));
    return parsed;
  }

  /// The event types received since the last call, in order.
  std::vector<std::string> event_types(std::vector<Json>* all = nullptr) {
    std::vector<Json> received = events();
    std::vector<std::string> types;
    for (const Json& event : received) types.push_back(event["event_type"].get<std::string>());
    if (all) *all = std::move(received);
    return types;
  }

  testing::TempHome home;
  testing::ScopedEnv consent{"ORVANE_TELEMETRY", std::nullopt};
  testing::UnixSocketListener listener{home.path() / "t.sock"};
};

}  // namespace orvane::telemetry
