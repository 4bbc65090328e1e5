// The typed migration plan: read once with the same checks and messages as before, written back
// as the same document.
#include "data/engine/migration_plan.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "data/dms/plan_section.h"
#include "data/engine/planner.h"
#include "fixtures.h"

namespace orvane::data {
namespace {

const std::string kSource = "postgresql://app@db.example.com/shop";
const std::string kTarget = "postgresql://admin@new.example.com/shop";

// Builds a plan the way the planner does, from a discovery whose table list mixes an object with a
// name and a bare string. With with_dms, the section from plan_section is added too. The result
// has members the typed plan must carry through a round trip unchanged.
Json planned(bool with_dms) {
  const Json discovery = {{"source", kSource},
                          {"schema", {{"tables", Json::array({{{"name", "orders"}}, "sales.items"})}}},
                          {"data", {{"total_size_bytes", 5000000}}}};
  MigrationPlanner planner;
  Json plan = planner.generate_plan(discovery, "postgresql", "dump_restore", Json::object(), Json::object());
  if (with_dms) plan["dms"] = dms::plan_section(discovery, plan, true);
  return plan;
}

TEST(MigrationPlan, ReadingAndWritingGivesTheSameDocument) {
  // Collects members that the reader treats leniently or does not know at all. The round trip must
  // write each one back exactly as it came in, while the typed fields fall back to defaults.
  Json odd = testing::plan_for(kSource, kTarget, {"schema", "data", "sequences"});
  odd["batch_size"] = 0;               // read as 1, written as it was
  odd["parallel_threads"] = "eight";   // not a number: the default
  odd["phases"][1]["tables"] = "all";  // not a list: every table
  // A phase with no name; its label then comes from its position.
  odd["phases"][2].erase("name");
  // weight and notes are not plan fields, yet the round trip must keep both.
  odd["phases"][0]["weight"] = 10;
  odd["notes"] = {{"owner", "ops"}};
  const std::vector<std::pair<std::string, Json>> documents = {
      {"test plan",
       testing::plan_for(kSource, kTarget, {"schema", "data", "indexes", "constraints", "sequences"})},
      {"planned", planned(false)},
      {"planned for dms", planned(true)},
      {"odd members", odd}};
  for (const auto& [name, document] : documents) {
    SCOPED_TRACE(name);
    // Indented dumps are compared so that a failure prints both documents as readable text.
    EXPECT_EQ(MigrationPlan::read(document).to_document().dump(2), document.dump(2));
  }

  const MigrationPlan plan = MigrationPlan::read(odd);
  // batch_size 0 became 1 in the typed plan, though the round trip above wrote 0 back.
  EXPECT_EQ(plan.batch_size, 1);
  EXPECT_EQ(plan.parallel_threads, MigrationPlan::kDefaultWorkers);
  EXPECT_FALSE(plan.phases[1].tables.has_value());
  // label(n) gives 'Phase n' only for the unnamed phase; a named phase returns its name whatever n
  // is passed.
  EXPECT_EQ(plan.phases[2].label(3), "Phase 3");
  EXPECT_EQ(plan.phases[0].label(1), "schema phase");
  EXPECT_TRUE(plan.has_phase(PhaseType::sequences));
  EXPECT_FALSE(plan.has_phase(PhaseType::indexes));
  // The planner's data phase lists the discovered tables: the object's name and the bare string
  // both end up as plain names.
  const MigrationPlan listed = MigrationPlan::read(planned(true));
  EXPECT_EQ(listed.phases[1].type, PhaseType::data);
  EXPECT_EQ(listed.phases[1].tables, (std::vector<std::string>{"orders", "sales.items"}));
}

TEST(MigrationPlan, WritesBackWhatChangedAndOnlyThat) {
  // Starts from a read document and edits four fields. The written document must differ from the
  // planner's in just those four, with every other member left as it was.
  MigrationPlan plan = MigrationPlan::read(planned(false));
  plan.target.connection = kTarget;
  plan.batch_size = 250;
  plan.phases[1].tables = std::vector<std::string>{"orders"};
  // Resetting the optional name removes the member instead of writing null.
  plan.phases[0].name.reset();
  const Json written = plan.to_document();
  Json expected = planned(false);
  expected["target"]["connection"] = kTarget;
  expected["batch_size"] = 250;
  expected["phases"][1]["tables"] = Json::array({"orders"});
  expected["phases"][0].erase("name");
  EXPECT_EQ(written.dump(2), expected.dump(2));

  // A plan made in code says only what differs from the defaults.
  MigrationPlan made;
  // A plan built in code rather than read. Fields left at their defaults, such as batch_size and
  // parallel_threads, are left out of the document. A default PlanPhase is written as a data
  // phase.
  made.source = {"postgresql", kSource};
  made.target = {"postgresql", kTarget};
  made.strategy = "dump_restore";
  made.phases = {PlanPhase{}};
  made.verify_chunks = true;
  // Compared as JSON values rather than dumps, so key order in the expected text does not matter.
  EXPECT_EQ(made.to_document(),
            Json::parse(R"({"source": {"type": "postgresql", "connection": ")" + kSource +
                        R"("}, "target": {"type": "postgresql", "connection": ")" + kTarget +
                        R"("}, "strategy": "dump_restore", "phases": [{"type": "data"}],
                                                "verify_chunks": true})"));
}

TEST(MigrationPlan, RefusesIncompletePlansNamingWhatIsWrong) {
  const Json good = testing::plan_for(kSource, kTarget, {"schema", "data"});
  // Copies the good plan and sets one value by JSON pointer, such as /phases/1/type, so each case
  // breaks exactly one member.
  auto with = [&](const std::string& pointer, const Json& value) {
    Json p = good;
    p[Json::json_pointer(pointer)] = value;
    return p;
  };
  // Copies the good plan without one top-level section.
  auto without = [&](const std::string& key) {
    Json p = good;
    p.erase(key);
    return p;
  };
  struct Case {
    std::string name;
    Json plan;
    std::string message;
  };
  // Each message names the member at fault. The strategy message lists the known strategies.
  // parallel_threads is refused on both sides of the 1 to 64 range.
  const std::vector<Case> cases = {
      {"not an object", Json::array(), "the migration plan is not a JSON object"},
      {"no source", without("source"), "the migration plan has no 'source' section"},
      {"no target type", with("/target/type", nullptr), "the migration plan has no 'target.type' text"},
      {"connection not text", with("/source/connection", 5),
       "the migration plan has no 'source.connection' text"},
      {"mysql", with("/target/type", "mysql"), "MySQL adapter not yet implemented"},
      {"oracle", with("/source/type", "oracle"), "Unknown database type: oracle"},
      {"other engine's URL", with("/target/connection", "mysql://db/shop"),
       "mysql databases are not supported: the data tool copies PostgreSQL databases only"},
      {"no strategy", without("strategy"), "the migration plan has no 'strategy' text"},
      {"phases not a list", with("/phases", "all"), "the migration plan has no 'phases' list"},
      {"phase not an object", with("/phases/1", "data"), "a phase of the migration plan is not an object"},
      {"unknown phase type", with("/phases/1/type", "vacuum"), "Unknown phase type: vacuum"},
      {"table not a name", with("/phases/1/tables", Json::array({"orders", 7})),
       "the data phase lists a table that is not a name"},
      {"unknown strategy", with("/strategy", "dump_restroe"),
       "Unknown strategy: dump_restroe (known: blue_green, dump_restore)"},
      {"500 workers", with("/parallel_threads", 500), "parallel_threads is 500: give a number from 1 to 64"},
      {"no workers", with("/parallel_threads", 0), "parallel_threads is 0: give a number from 1 to 64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      MigrationPlan::read(c.plan);
      // ADD_FAILURE rather than FAIL, so the loop goes on to the remaining cases.
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      // The whole message text must match, not just its start.
      EXPECT_EQ(e.what(), c.message);
    }
  }
  // Tables of other phases are not read.
  EXPECT_FALSE(MigrationPlan::read(with("/phases/0/tables", Json::array({7}))).phases[0].tables);
}

}  // namespace
}  // namespace orvane::data
