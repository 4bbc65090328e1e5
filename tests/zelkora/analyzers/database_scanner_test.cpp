#include "zelkora/analyzers/database_scanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <re2/re2.h>

#include "mariadb_server.h"
#include "postgres_server.h"
#include "temp_dir.h"

namespace orvane::zelkora {
namespace {

using orvane::testing::free_port;
using orvane::testing::mariadb;
using orvane::testing::postgres;
using ::testing::HasSubstr;
using ::testing::Not;
using Names = std::set<std::string>;

// Runs `fn`, expecting `E`, and returns the message.
template <typename E, typename F>
std::string error_of(F&& fn) {
  try {
    fn();
  } catch (const E& e) {
    return e.what();
  }
  ADD_FAILURE() << "no error thrown";
  return "";
}

TEST(DatabaseScannerUnit, DetectsTheDatabaseTypeFromTheScheme) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"postgres://u@h/db", "postgresql"},
      {"postgresql://h/db", "postgresql"},
      {"postgresql+psycopg2://h/db", "postgresql"},
      {"PostgreSQL://h/db", "postgresql"},
      {"mysql://h/db", "mysql"},
      {"mysql+pymysql://h/db", "mysql"},
      {"mariadb://h/db", "mysql"},
  };
  for (const auto& [url, type] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(SafeDatabaseScanner(url).db_type(), type);
  }
  EXPECT_EQ(error_of<InvalidValueError>([] { SafeDatabaseScanner("sqlite:///tmp/app.db"); }),
            "Unsupported database type: sqlite");
  EXPECT_EQ(error_of<InvalidValueError>([] { SafeDatabaseScanner("no-scheme-here"); }),
            "Unsupported database type: ");
}

TEST(DatabaseScannerUnit, ParsesUrlsWithDefaultsAndPercentDecoding) {
  struct Row {
    std::string url, host, database, user, password;
    std::optional<int> port;
  };
  const std::vector<Row> rows = {
      {"postgresql://db.example.com/shop", "db.example.com", "shop", "", "", std::nullopt},
      {"postgres://alice:s%40cr%3At@10.0.0.5:6543/sales?sslmode=require", "10.0.0.5", "sales", "alice",
       "s@cr:t", 6543},
      {"mysql://bob:p@ss@[::1]:3307/app", "::1", "app", "bob", "p@ss", 3307},
      {"mysql://root@localhost", "localhost", "", "root", "", std::nullopt},
      {"postgresql://%2Fvar%2Frun%2Fpostgresql/my%20db", "/var/run/postgresql", "my db", "", "",
       std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    const DatabaseUrl url = DatabaseUrl::parse(row.url);
    EXPECT_EQ(url.host, row.host);
    EXPECT_EQ(url.database, row.database);
    EXPECT_EQ(url.user, row.user);
    EXPECT_EQ(url.password, row.password);
    EXPECT_EQ(url.port, row.port);
  }
  for (const std::string bad :
       {"postgresql://u:hunter22@h:99999/db", "postgresql://u:hunter22@h:abc/db", "hunter22"}) {
    SCOPED_TRACE(bad);
    EXPECT_THAT(error_of<UsageError>([&] { DatabaseUrl::parse(bad); }), Not(HasSubstr("hunter22")));
  }
}

TEST(DatabaseScannerUnit, ValidatesQueriesOnTheirUpperCasedText) {
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"DELETE FROM x", "Forbidden keyword 'DELETE' detected in query"},
      {"SHOW TABLES", "Only SELECT queries are allowed"},
      {"select created_at from t", "Forbidden keyword 'CREATE' detected in query"},
      {"drop table t; insert into t select 1", "Forbidden keyword 'INSERT' detected in query"},
      {"SELECT 1; exec sp", "Forbidden keyword 'EXEC' detected in query"},
  };
  for (const auto& [query, message] : refused) {
    SCOPED_TRACE(query);
    EXPECT_EQ(error_of<SecurityError>([&] { SafeDatabaseScanner::_validate_query(query); }), message);
  }
  EXPECT_NO_THROW(SafeDatabaseScanner::_validate_query("select 1"));
  for (const auto& query : POSTGRES_METADATA_QUERIES)
    EXPECT_NO_THROW(SafeDatabaseScanner::_validate_query(query.sql));
  for (const auto& query : MYSQL_METADATA_QUERIES)
    EXPECT_NO_THROW(SafeDatabaseScanner::_validate_query(query.sql));
}

TEST(DatabaseScannerUnit, GroupsOnlyTablesThatAreListed) {
  DatabaseMetadata metadata;
  for (const auto& [schema, name] : std::vector<std::pair<std::string, std::string>>{
           {"public", "orders"}, {"public", "customers"}, {"public", "products"}, {"archive", "audit"}}) {
    metadata.tables.push_back(
        TableRecord{.schema = schema, .name = name, .columns = {ColumnRecord{.name = "id"}}});
  }
  // The archive.audit -> public.orders key joins; keys into unlisted or same-named tables of other
  // schemas join nothing.
  const TableDependencies dependencies = {{"public.orders", {"public.customers", "public.missing"}},
                                          {"archive.audit", {"public.orders"}},
                                          {"other.products", {"public.customers"}}};
  const TableGroups groups = SafeDatabaseScanner::_group_tables(metadata, dependencies);
  EXPECT_EQ(groups, (TableGroups{Names{"audit", "customers", "orders"}, Names{"products"}}));
}

// The shop example used against both servers: orders reference customers, products stand alone,
// and a table without columns is counted per schema but not listed.
constexpr const char* kShopSql = R"sql(
CREATE TABLE customers (id INTEGER PRIMARY KEY, email VARCHAR(120) NOT NULL, note TEXT DEFAULT 'none');
CREATE TABLE products (id INTEGER PRIMARY KEY, title VARCHAR(80));
CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER NOT NULL REFERENCES customers(id));
INSERT INTO customers VALUES (1, 'a@example.com', 'x');
)sql";

void expect_shop_shape(const DatabaseMetadata& metadata, const std::string& schema) {
  ASSERT_EQ(metadata.table_names(), (std::vector<std::string>{"customers", "orders", "products"}));
  const TableRecord& customers = metadata.tables[0];
  EXPECT_EQ(customers.schema, schema);
  ASSERT_EQ(customers.columns.size(), 3u);
  EXPECT_EQ(customers.columns[0].name, "id");
  EXPECT_FALSE(customers.columns[0].nullable);
  EXPECT_EQ(customers.columns[0].max_length, std::nullopt);
  EXPECT_EQ(customers.columns[1].name, "email");
  EXPECT_EQ(customers.columns[1].max_length, 120);
  EXPECT_TRUE(customers.columns[2].nullable);
  ASSERT_TRUE(customers.columns[2].default_value.has_value());
  EXPECT_THAT(*customers.columns[2].default_value, HasSubstr("none"));
  EXPECT_EQ(customers.columns[1].default_value, std::nullopt);
  EXPECT_EQ(metadata.relationships,
            (std::vector<Relationship>{{schema + ".orders", "customer_id", schema + ".customers", "id"}}));
}

TEST(DatabaseScannerPostgres, ScansTheShopCatalogue) {
  const std::string url = postgres().create_database("shop");
  const std::string db = url.substr(url.rfind('/') + 1);
  postgres().psql(db, std::string(kShopSql) + "CREATE TABLE empty_table (); ANALYZE customers;");
  const SafeDatabaseScanner scanner(url);

  const DatabaseMetadata metadata = scanner.scan_metadata();
  expect_shop_shape(metadata, "public");
  EXPECT_EQ(metadata.tables[0].columns[0].type, "integer");
  EXPECT_EQ(metadata.tables[0].columns[1].type, "character varying");
  EXPECT_EQ(metadata.schema_size, (std::vector<std::pair<std::string, long long>>{{"public", 4}}));
  const auto pkey = std::find_if(metadata.indexes.begin(), metadata.indexes.end(),
                                 [](const IndexRecord& i) { return i.name == "customers_pkey"; });
  ASSERT_NE(pkey, metadata.indexes.end());
  EXPECT_EQ(pkey->table, "public.customers");
  EXPECT_THAT(pkey->definition, HasSubstr("USING btree (id)"));

  const Json& size = metadata.statistics.at("size_stats");
  ASSERT_EQ(size.size(), 1u);
  EXPECT_TRUE(size[0]["database_size"].is_number_integer());
  EXPECT_EQ(size[0]["schema_count"], 1);
  EXPECT_EQ(size[0]["table_count"], 4);
  const Json& stats = metadata.statistics.at("table_stats");
  ASSERT_EQ(stats.size(), 4u);
  for (const Json& row : stats) {
    SCOPED_TRACE(row.dump());
    EXPECT_TRUE(row["row_estimate"].is_number_integer());
    EXPECT_TRUE(row["last_vacuum"].is_null());
    if (row["tablename"] == "customers") {
      ASSERT_TRUE(row["last_analyze"].is_string());
      EXPECT_TRUE(RE2::FullMatch(row["last_analyze"].get<std::string>(),
                                 R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d+)?[+-]\d\d:\d\d)"));
    }
  }

  EXPECT_EQ(scanner.get_table_dependencies(), (TableDependencies{{"public.orders", {"public.customers"}}}));
  EXPECT_EQ(scanner.estimate_service_boundaries_from_schema(),
            (TableGroups{Names{"customers", "orders"}, Names{"products"}}));
}

TEST(DatabaseScannerPostgres, SessionIsReadOnlyWithTimeouts) {
  const std::string url = postgres().create_database("ro");
  const std::string db = url.substr(url.rfind('/') + 1);
  postgres().psql(db, kShopSql);
  const auto connection = SafeDatabaseScanner(url, 7)._get_safe_connection();
  EXPECT_EQ(connection->fetch("SHOW statement_timeout")[0]["statement_timeout"], "7s");
  EXPECT_EQ(connection->fetch("SHOW application_name")[0]["application_name"], "zelkora_metadata_scanner");
  EXPECT_EQ(connection->fetch("SHOW transaction_read_only")[0]["transaction_read_only"], "on");
  for (const std::string write : {"INSERT INTO customers VALUES (2, 'b@example.com', 'y')",
                                  "CREATE TABLE t (x int)", "UPDATE customers SET email = 'z'"}) {
    SCOPED_TRACE(write);
    try {
      connection->fetch(write);
      ADD_FAILURE() << "write accepted";
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.sqlstate(), "25006");
    }
  }
  EXPECT_EQ(postgres().psql(db, "SELECT count(*) || ':' || min(email) FROM customers"), "1:a@example.com\n");
}

TEST(DatabaseScannerPostgres, UnreachableServerFailsWithoutThePassword) {
  const std::string url =
      "postgresql://scanner:Zq9-secret-pw@127.0.0.1:" + std::to_string(free_port()) + "/shop";
  ::testing::internal::CaptureStderr();
  const std::string message = error_of<DatabaseError>([&] { SafeDatabaseScanner(url, 2).scan_metadata(); });
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(message, HasSubstr("127.0.0.1"));
  EXPECT_THAT(message + log, Not(HasSubstr("Zq9-secret-pw")));
}

TEST(DatabaseScannerMariaDb, ScansTheShopCatalogueUnderUpperCaseLabels) {
  const std::string db = mariadb().create_database("shop");
  mariadb().sql(db, std::string(kShopSql) + "CREATE INDEX by_title ON products (title, id);");
  const SafeDatabaseScanner scanner(mariadb().url(db));
  ASSERT_EQ(scanner.db_type(), "mysql");

  const DatabaseMetadata metadata = scanner.scan_metadata();
  expect_shop_shape(metadata, db);
  EXPECT_EQ(metadata.tables[0].columns[0].type, "int");
  EXPECT_EQ(metadata.tables[0].columns[1].type, "varchar");
  EXPECT_TRUE(metadata.statistics.empty());
  EXPECT_EQ(metadata.schema_size, (std::vector<std::pair<std::string, long long>>{{db, 3}}));
  EXPECT_THAT(metadata.indexes, ::testing::Contains(IndexRecord{db + ".products", "by_title", "title,id"}));
  EXPECT_EQ(scanner.estimate_service_boundaries_from_schema(),
            (TableGroups{Names{"customers", "orders"}, Names{"products"}}));
}

TEST(DatabaseScannerMariaDb, SessionIsReadOnly) {
  const std::string db = mariadb().create_database("ro");
  mariadb().sql(db, kShopSql);
  const auto connection = SafeDatabaseScanner(mariadb().url(db))._get_safe_connection();
  EXPECT_EQ(connection->fetch("SELECT @@session.tx_read_only AS ro")[0]["ro"], 1);
  for (const std::string write : {"INSERT INTO customers VALUES (2, 'b@example.com', 'y')",
                                  "UPDATE customers SET email = 'z'", "DELETE FROM customers"}) {
    SCOPED_TRACE(write);
    EXPECT_THAT(error_of<DatabaseError>([&] { connection->fetch(write); }), HasSubstr("READ ONLY"));
  }
  EXPECT_EQ(mariadb().sql(db, "SELECT CONCAT(COUNT(*), ':', MIN(email)) FROM customers"),
            "1:a@example.com\n");
}

TEST(DatabaseScannerMariaDb, DecodesCredentialsAndNeverShowsThePassword) {
  const std::string db = mariadb().create_database("auth");
  mariadb().sql(db, kShopSql);
  const std::string password = "p@ss:w/rd%41 x";
  mariadb().sql("",
                "CREATE USER 'scan'@'127.0.0.1' IDENTIFIED BY 'p@ss:w/rd%41 x';"
                "GRANT SELECT ON `" +
                    db + "`.* TO 'scan'@'127.0.0.1';");
  EXPECT_EQ(SafeDatabaseScanner(mariadb().url(db, "scan", password)).scan_metadata().tables.size(), 3u);

  ::testing::internal::CaptureStderr();
  const std::string message = error_of<DatabaseError>(
      [&] { SafeDatabaseScanner(mariadb().url(db, "scan", "wrong-Secret-99")).scan_metadata(); });
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(message, HasSubstr("Access denied"));
  EXPECT_THAT(message + log, Not(HasSubstr("wrong-Secret-99")));
}

}  // namespace
}  // namespace orvane::zelkora
