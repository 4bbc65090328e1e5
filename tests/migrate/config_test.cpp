/*
 * Tests ConfigManager directly inside the test process: which config file it picks, how ${VAR}
 * references and environment variables fill in credentials, and what it falls back to when the
 * file is missing or cannot be parsed. The fixture moves the process into a temporary work folder,
 * gives it a temporary HOME, and unsets the four credential variables so that the runner's own
 * environment cannot leak into the results. Each ScopedEnv inside a test sets or unsets one
 * variable for its scope only.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "migrate/config/manager.h"
#include "support/temp_dir.h"

namespace orvane::migrate {
namespace {

// Runs in a fresh working directory and HOME, with none of the overlay variables set.
class ConfigManagerTest : public ::testing::Test {
 protected:
  // Relative names such as "config.yaml" must resolve inside the temporary folder; the destructor
  // restores the previous directory for later tests.
  ConfigManagerTest() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(work_.path());
  }
  ~ConfigManagerTest() override { std::filesystem::current_path(previous_); }

  testing::TempHome home_;
  testing::TempDir work_;
  testing::ScopedEnv heroku_{"HEROKU_API_KEY", std::nullopt};
  testing::ScopedEnv aws_id_{"AWS_ACCESS_KEY_ID", std::nullopt};
  testing::ScopedEnv aws_secret_{"AWS_SECRET_ACCESS_KEY", std::nullopt};
  testing::ScopedEnv aws_region_{"AWS_DEFAULT_REGION", std::nullopt};
  std::filesystem::path previous_;
};

TEST_F(ConfigManagerTest, SearchOrderTakesTheFirstExistingFile) {
  const std::vector<std::filesystem::path> order{"config.yaml", "config.yml", ".orvane.yaml", ".orvane.yml",
                                                 home_.path() / ".orvane" / "config.yaml"};
  // Every candidate file is written with a different output directory; the loop then reads the
  // config and deletes the file it found, so each position in the search order is checked in turn.
  for (std::size_t i = 0; i < order.size(); ++i)
    testing::write_text(order[i], "output:\n  output_directory: out" + std::to_string(i) + "\n");
  for (std::size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(order[i].string());
    EXPECT_EQ(ConfigManager().get_output_config().output_directory, "out" + std::to_string(i));
    std::filesystem::remove(order[i]);
  }
  // Once all five files are gone, no config file is found.
  EXPECT_FALSE(ConfigManager().config_file());
}

TEST_F(ConfigManagerTest, ExpandsReferencesAndLaysTheEnvironmentOver) {
  testing::write_text("c.yaml",
                      "credentials:\n"
                      "  heroku:\n    api_key: ${MIGRATE_TEST_KEY}\n"
                      "  aws:\n    access_key_id: AKIA\n"
                      "  gcp:\n    project: p\n");
  {
    // An unset variable leaves the reference text in place, and a non-empty placeholder still
    // counts as a valid key.
    testing::ScopedEnv unset("MIGRATE_TEST_KEY", std::nullopt);
    auto heroku = ConfigManager("c.yaml").get_credentials(CloudProvider::HEROKU);
    ASSERT_TRUE(heroku);
    EXPECT_EQ(heroku->credentials["api_key"], "${MIGRATE_TEST_KEY}");
    EXPECT_TRUE(heroku->validate());
  }
  testing::ScopedEnv key("MIGRATE_TEST_KEY", "from-env");
  EXPECT_EQ(ConfigManager("c.yaml").get_credentials(CloudProvider::HEROKU)->credentials["api_key"],
            "from-env");
  // AWS has no secret key and GCP has only a project, so both are reported as invalid; Heroku is
  // not.
  EXPECT_EQ(ConfigManager("c.yaml").validate_config(),
            (std::vector<std::string>{"Invalid credentials for aws", "Invalid credentials for gcp"}));
  EXPECT_FALSE(ConfigManager("c.yaml").get_credentials(CloudProvider::AZURE));
  {
    // An empty HEROKU_API_KEY does not override the file's value; only a non-empty variable does,
    // as the overlay below shows.
    testing::ScopedEnv empty("HEROKU_API_KEY", "");
    EXPECT_EQ(ConfigManager("c.yaml").get_credentials(CloudProvider::HEROKU)->credentials["api_key"],
              "from-env");
  }
  testing::ScopedEnv overlay("HEROKU_API_KEY", "overlay");
  // The secret from the environment completes the AWS credentials that the file only half
  // supplies, so they now validate.
  testing::ScopedEnv secret("AWS_SECRET_ACCESS_KEY", "s3cr3t");
  ConfigManager manager("c.yaml");
  EXPECT_EQ(manager.get_credentials(CloudProvider::HEROKU)->credentials["api_key"], "overlay");
  EXPECT_TRUE(manager.get_credentials(CloudProvider::AWS)->validate());
}

TEST_F(ConfigManagerTest, DefaultsMissingFileAndUnreadableFile) {
  ConfigManager missing("does-not-exist.yaml");
  EXPECT_EQ(missing.validate_config(), std::vector<std::string>{"No credentials configured"});
  const UserPreferences p = missing.get_user_preferences();
  EXPECT_EQ(p.database_strategy, "rds");
  EXPECT_FALSE(p.prefer_serverless);
  EXPECT_EQ(p.region_preference, "us-west-2");
  EXPECT_EQ(missing.get_output_config().get_full_path("terraform"),
            std::filesystem::path("output/terraform"));

  testing::write_text("bad.yaml", "credentials: [unclosed\n");
  testing::ScopedEnv key("HEROKU_API_KEY", "k");
  std::ostringstream warnings;
  ConfigManager bad("bad.yaml", warnings);
  // rfind from position 0 is a starts-with check: the warning goes to the stream passed in and
  // names the file.
  EXPECT_EQ(warnings.str().rfind("Warning: Could not load config file bad.yaml: ", 0), 0u) << warnings.str();
  // Even after the parse failure, environment credentials are still applied.
  EXPECT_TRUE(bad.get_credentials(CloudProvider::HEROKU)->validate());
}

}  // namespace
}  // namespace orvane::migrate
