/*
 * Tests the sync configuration helpers inside a temporary home directory. ScopedEnv clears or sets
 * the API key and URL variables for each case. The cases cover reading and saving the config file,
 * the precedence of non-empty environment variables over the file, the error for a file that is
 * not a JSON object, and the rules for how much of a key is shown and where it may be sent.
 */
#include "sync/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/error.h"
#include "support/temp_dir.h"

namespace orvane::sync {
namespace {

using testing::ScopedEnv;
using testing::TempHome;

TEST(SyncConfig, SaveKeepsOtherKeysAndIsOwnerOnly) {
  TempHome home;
  // std::nullopt unsets the variable, so a value from the surrounding environment cannot change
  // the result.
  ScopedEnv key("ORVANE_API_KEY", std::nullopt);
  ScopedEnv url("ORVANE_API_URL", std::nullopt);
  // With no file present, the config reads as an empty object and the URL falls back to
  // kDefaultApiUrl.
  EXPECT_EQ(get_api_config(), Json::object());
  EXPECT_EQ(get_api_key(), std::nullopt);
  EXPECT_EQ(get_api_url(), kDefaultApiUrl);

  testing::write_text(config_path(), R"({"telemetry": false, "api_key": "old"})");
  ::chmod(config_path().c_str(), 0644);
  Json config = get_api_config();
  config["api_key"] = "file-key-123456";
  config["api_url"] = "https://dash.example.com";
  // The whole object is written back. The unrelated telemetry key must survive in first place, and
  // api_key is overwritten where it stood, as the exact text below shows.
  save_api_config(config);

  struct stat info {};
  ASSERT_EQ(::stat(config_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(testing::read_text(config_path()),
            "{\n  \"telemetry\": false,\n  \"api_key\": \"file-key-123456\",\n  \"api_url\": "
            "\"https://dash.example.com\"\n}\n");
  EXPECT_EQ(get_api_key(), "file-key-123456");
  EXPECT_EQ(find_api_key()->source, KeySource::config_file);
  EXPECT_EQ(get_api_url(), "https://dash.example.com");
}

TEST(SyncConfig, EnvironmentWinsWhenNonEmpty) {
  TempHome home;
  save_api_config(Json{{"api_key", "file-key"}, {"api_url", "https://file.example.com"}});
  {
    ScopedEnv key("ORVANE_API_KEY", "env-key");
    ScopedEnv url("ORVANE_API_URL", "https://env.example.com");
    EXPECT_EQ(get_api_key(), "env-key");
    EXPECT_EQ(find_api_key()->source, KeySource::environment);
    EXPECT_EQ(get_api_url(), "https://env.example.com");
  }
  // Empty variables count as unset, so the file values show through again.
  ScopedEnv key("ORVANE_API_KEY", "");
  ScopedEnv url("ORVANE_API_URL", "");
  EXPECT_EQ(get_api_key(), "file-key");
  EXPECT_EQ(get_api_url(), "https://file.example.com");
}

TEST(SyncConfig, InvalidFileIsAnError) {
  TempHome home;
  ScopedEnv key("ORVANE_API_KEY", std::nullopt);
  // One truncated document and one valid JSON value that is not an object; both must raise Error.
  for (const char* text : {"{\"api_key\": ", "[1, 2]"}) {
    SCOPED_TRACE(text);
    testing::write_text(config_path(), text);
    try {
      get_api_key();
      FAIL() << "no error";
    } catch (const Error& e) {
      // rfind with position 0 can only match at the start, which makes this a prefix check on the
      // message.
      EXPECT_EQ(std::string(e.what()).rfind("Invalid config file " + config_path().string() + ": ", 0), 0u)
          << e.what();
    }
  }
}

TEST(SyncConfig, KeyPrefixAndTransport) {
  // Eight characters of a key of sixteen or more; of a shorter one at most half, never all of it.
  EXPECT_EQ(key_prefix("abcdefghijklmnop"), "abcdefgh...");
  EXPECT_EQ(key_prefix("abcdefgh"), "abcd...");
  EXPECT_EQ(key_prefix("abcdefghi"), "abcd...");
  struct Row {
    const char* url;
    bool allowed;
  };
  // Plain http is allowed only for loopback hosts. The rejected rows put a loopback-looking prefix
  // in the host or in a login before '@', so the check has to look at the real host rather than
  // the start of the string.
  for (const Row& row : std::vector<Row>{{"https://api.example.com", true},
                                         {"HTTPS://api.example.com/v1", true},
                                         {"http://127.0.0.1:8080", true},
                                         {"http://localhost/api", true},
                                         {"http://[::1]:9000", true},
                                         {"http://api.example.com", false},
                                         {"http://127.evil.com", false},
                                         {"http://localhost.evil.com", false},
                                         {"http://127.0.0.1@evil.com/", false},
                                         {"ftp://api.example.com", false}}) {
    SCOPED_TRACE(row.url);
    if (row.allowed) {
      EXPECT_NO_THROW(check_key_transport(row.url));
    } else {
      EXPECT_THROW(check_key_transport(row.url), Error);
    }
  }
}

}  // namespace
}  // namespace orvane::sync
