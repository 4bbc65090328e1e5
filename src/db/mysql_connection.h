#pragma once
/// One MySQL / MariaDB connection through MariaDB Connector/C.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection_url.h"

typedef struct st_mysql MYSQL;

namespace orvane::db {

/// One result column: its label and the connector's type code (enum_field_types).
struct MysqlField {
  std::string name;
  int type = 0;
  bool is_unsigned = false;
};

/// Rows of one statement in the server's text form; absent means NULL.
struct MysqlResult {
  std::vector<MysqlField> fields;
  std::vector<std::vector<std::optional<std::string>>> rows;
};

/// Owns one open connection (utf8mb4, LOAD DATA LOCAL off); closed when destroyed.
class MysqlConnection {
 public:
  /// Connects with the URL's parts and the same connect, read and write timeout. Throws
  /// DatabaseError with the connector's message (the password masked) on failure.
  MysqlConnection(const DatabaseUrl& url, int timeout_seconds, const std::string& program_name);
  ~MysqlConnection();
  MysqlConnection(const MysqlConnection&) = delete;
  MysqlConnection& operator=(const MysqlConnection&) = delete;

  /// Sends one statement as given. Throws DatabaseError with the server's message and SQLSTATE.
  MysqlResult query(std::string_view sql);

 private:
  [[noreturn]] void fail();

  MYSQL* mysql_ = nullptr;
  std::string password_;
};

/// `message` with `password` masked (passwords under four characters would mask ordinary
/// letters and are left), trimmed.
std::string without_secret(std::string message, const std::string& password);

}  // namespace orvane::db
