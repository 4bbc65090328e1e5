// What the source role may read and how long a connection may wait: a copy never reads fewer
// rows than the source holds, and never waits for ever on a host that does not answer.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "core/error.h"
#include "core/text.h"
#include "data/engine/discovery.h"
#include "data/engine/migrator.h"
#include "data/engine/verifier.h"
#include "fixtures.h"

namespace orvane::data {
namespace {

using orvane::testing::postgres;
using testing::database_of;
using testing::plan_for;

// The URL of `database_url` for another login role (trust authentication, as the cluster has).
std::string as_role(const std::string& database_url, const std::string& role) {
  const std::string superuser = "postgresql://postgres@";
  return "postgresql://" + role + "@" + database_url.substr(superuser.size());
}

TEST(SourceAccess, RowSecurityNeverFiltersACopy) {
  const std::string source = postgres().create_database("rlssrc");
  const std::string source_db = database_of(source);
  const std::string id = source_db.substr(source_db.find('_') + 1);
  const std::string reader = "reader_" + id, owner = "owner_" + id, bypass = "bypass_" + id;
  postgres().psql(
      source_db,
      "CREATE ROLE " + reader + " LOGIN; CREATE ROLE " + owner + " LOGIN; CREATE ROLE " + bypass +
          " LOGIN BYPASSRLS;"
          "CREATE TABLE open_notes (id int PRIMARY KEY);"
          "INSERT INTO open_notes SELECT generate_series(1, 20);"
          "CREATE TABLE accounts (id int PRIMARY KEY, owner text);"
          "INSERT INTO accounts SELECT i, 'user' || (i % 9) FROM generate_series(1, 900) i;"
          "ALTER TABLE accounts ENABLE ROW LEVEL SECURITY; ALTER TABLE accounts FORCE ROW LEVEL SECURITY;"
          "CREATE POLICY mine ON accounts USING (owner = current_user);"
          "ALTER TABLE accounts OWNER TO " +
          owner + "; GRANT SELECT ON open_notes, accounts TO " + reader + ", " + bypass + ", " + owner + ";");
  struct Case {
    std::string role;
    bool refused;
  };
  // A plain reader and the owner under FORCE see none of the 900 rows; BYPASSRLS sees them all.
  for (const auto& c : std::vector<Case>{{reader, true}, {owner, true}, {bypass, false}}) {
    SCOPED_TRACE(c.role);
    const std::string target = postgres().create_database("rlstgt");
    const Json plan = plan_for(as_role(source, c.role), target, {"schema", "data", "indexes"});
    MigrationEngine engine(plan);
    if (c.refused) {
      try {
        engine.execute_phase(plan["phases"][0]);
        ADD_FAILURE() << "a copy filtered by a policy was allowed";
      } catch (const Error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("row-level security policy for table \"accounts\""), std::string::npos)
            << message;
        EXPECT_NE(message.find("BYPASSRLS"), std::string::npos) << message;
      }
      // Refused before anything reached the target.
      EXPECT_EQ(text::trim(postgres().psql(database_of(target),
                                           "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'")),
                "0");
      // A plan without a schema phase is refused by the data phase itself.
      postgres().psql(database_of(target), "CREATE TABLE accounts (id int PRIMARY KEY, owner text);");
      EXPECT_THROW(engine.execute_phase(plan["phases"][1]), Error);
      EXPECT_EQ(text::trim(postgres().psql(database_of(target), "SELECT count(*) FROM accounts")), "0");
      continue;
    }
    for (const auto& phase : plan["phases"]) engine.execute_phase(phase);
    EXPECT_EQ(text::trim(postgres().psql(database_of(target), "SELECT count(*) FROM accounts")), "900");
    EXPECT_TRUE(verify_databases(engine.connection_pairs(), {}, true, engine.rows_read()).equal());
  }
}

// A TCP port that accepts connections (the kernel completes the handshake) and never answers.
class SilentPort {
 public:
  SilentPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on the loopback interface");
    port_ = ntohs(address.sin_port);
  }
  ~SilentPort() { ::close(fd_); }
  std::string url() const { return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/shop"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Seconds `connect` took to fail, or absent when it was still waiting after `limit`. A hung
// attempt is left behind on its own thread (the silent port stays open until the process ends).
std::optional<double> seconds_to_fail(std::function<void()> connect, std::chrono::seconds limit) {
  auto done = std::make_shared<std::promise<double>>();
  auto failed = done->get_future();
  std::thread([connect, done] {
    const auto start = std::chrono::steady_clock::now();
    try {
      connect();
    } catch (const std::exception&) {
    }
    done->set_value(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }).detach();
  if (failed.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return failed.get();
}

TEST(SourceAccess, ConnectionsToASilentHostTimeOut) {
  static SilentPort* silent = new SilentPort;  // outlives a hung attempt
  const std::string url = silent->url();
  // Nothing given: ten seconds, in the engine as in discovery.
  const auto engine =
      seconds_to_fail([url] { MigrationEngine(plan_for(url, url, {"data"})); }, std::chrono::seconds(40));
  ASSERT_TRUE(engine) << "the engine still waits for a silent host";
  EXPECT_GE(*engine, 9.0);
  EXPECT_LT(*engine, 30.0);
  // The user's own connect_timeout wins over the default, in discovery as everywhere.
  const auto discovery = seconds_to_fail([url] { DiscoveryEngine().connect(url + "?connect_timeout=2"); },
                                         std::chrono::seconds(40));
  ASSERT_TRUE(discovery);
  EXPECT_LT(*discovery, 8.0);
}

}  // namespace
}  // namespace orvane::data
