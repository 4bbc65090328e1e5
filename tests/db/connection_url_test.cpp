// Connection strings as shown and stored: libpq decides what the password is, and it never stays.
#include "db/connection_url.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/error.h"
#include "core/text.h"

namespace orvane::db {
namespace {

// Key-value pairs come back in libpq's order; compare them as a set of words.
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> w = text::split(s, ' ');
  std::sort(w.begin(), w.end());
  return w;
}

TEST(ConnectionUrl, RemovesWhatLibpqTakesAsThePassword) {
  struct Case {
    std::string input, without_password, display;
  };
  const std::vector<Case> cases = {
      {"postgresql://app:s3cr%40t@db.example.com:5432/shop?sslmode=require",
       "postgresql://app@db.example.com:5432/shop?sslmode=require",
       "db.example.com:5432/shop?sslmode=require"},
      {"postgres://app@db/shop", "postgres://app@db/shop", "db/shop"},
      // libpq's user information runs to the first "@" before any "/", so "?" belongs to it.
      {"postgresql://u:my?Secret4@h/db", "postgresql://u@h/db", "h/db"},
      {"postgresql://db/shop?password=hunter2&sslmode=disable", "postgresql://db/shop?sslmode=disable",
       "postgresql://db/shop?sslmode=disable"},
      // libpq decodes parameter names too.
      {"postgresql://h/db?user=u&%70assword=X", "postgresql://h/db?user=u", "postgresql://h/db?user=u"},
      {"host=db dbname=shop password='p w'", "dbname='shop' host='db'", "dbname='shop' host='db'"},
      {"host=db dbname=shop", "host=db dbname=shop", "host=db dbname=shop"},
      // Another engine's URL is no libpq string, and its password goes all the same.
      {"mysql://app:Pw1@h:3306/shop", "mysql://app@h:3306/shop", "h:3306/shop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(words(remove_password(c.input)), words(c.without_password));
    EXPECT_EQ(words(display_source(c.input)), words(c.display));
  }
}

TEST(ConnectionUrl, RedactsThePasswordAsDecodedAndAsWritten) {
  struct Case {
    std::string text, connection, expected;
  };
  const std::vector<Case> cases = {
      {"failed near \"s3cr%40t\" and s3cr@t", "postgresql://app:s3cr%40t@db/shop",
       "failed near \"****\" and ****"},
      {"bad my?Secret4 here", "postgresql://u:my?Secret4@h/db", "bad **** here"},
      {"echo X%2By and X+y", "postgresql://h/db?user=u&%70assword=X%2By", "echo **** and ****"},
      {"key form p w", "host=db password='p w'", "key form ****"},
      {"nothing secret", "postgresql://db/shop", "nothing secret"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connection);
    EXPECT_EQ(redact_password(c.text, c.connection), c.expected);
  }
}

TEST(ConnectionUrl, ParsesUrlPartsDecoded) {
  const DatabaseUrl url = DatabaseUrl::parse("MySQL://a%40b:p%3Aw@[::1]:3307/shop%20db?x=1");
  EXPECT_EQ(url.scheme, "mysql");
  EXPECT_EQ(url.user, "a@b");
  EXPECT_EQ(url.password, "p:w");
  EXPECT_EQ(url.host, "::1");
  EXPECT_EQ(url.port, 3307);
  EXPECT_EQ(url.database, "shop db");
  EXPECT_THROW(DatabaseUrl::parse("mysql://h:99999/x"), UsageError);
  EXPECT_EQ(url_scheme("postgres://h"), "postgres");
  EXPECT_EQ(url_scheme("host=h"), "");
}

}  // namespace
}  // namespace orvane::db
