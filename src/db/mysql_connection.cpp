/*
 * Wraps one Connector/C handle: the constructor configures and connects it, query sends one
 * statement and copies its whole result into a MysqlResult, and the destructor closes it. Each
 * connector error becomes a DatabaseError through without_secret, so the password kept in
 * password_ is masked in messages.
 */
#include "db/mysql_connection.h"

#include <algorithm>

#include "core/error.h"
#include "core/text.h"
#include "db/mariadb.h"

namespace orvane::db {

std::string without_secret(std::string message, const std::string& password) {
  if (password.size() >= 4) message = text::replace_all(std::move(message), password, "***");
  return text::trim(message);
}

MysqlConnection::MysqlConnection(const DatabaseUrl& url, int timeout_seconds, const std::string& program_name)
    : password_(url.password) {
  mysql_ = mariadb().mysql_init(nullptr);
  if (!mysql_) throw DatabaseError("cannot initialise the MySQL client");
  // A timeout of zero or below is raised to one second, and the same value serves the connect,
  // read and write timeouts.
  const unsigned int timeout = static_cast<unsigned int>(std::max(timeout_seconds, 1));
  mariadb().mysql_options(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  mariadb().mysql_options(mysql_, MYSQL_OPT_READ_TIMEOUT, &timeout);
  mariadb().mysql_options(mysql_, MYSQL_OPT_WRITE_TIMEOUT, &timeout);
  mariadb().mysql_options(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  mariadb().mysql_optionsv(mysql_, MYSQL_OPT_CONNECT_ATTR_ADD, "program_name", program_name.c_str());
  // No LOAD DATA LOCAL: nothing of ours sends local files to a server.
  const my_bool no_local_infile = 0;
  mariadb().mysql_options(mysql_, MYSQL_OPT_LOCAL_INFILE, &no_local_infile);
  // Empty host, password and database are passed as null so the connector treats them as not
  // given; the user name is always passed as written, and the port falls back to 3306.
  auto or_null = [](const std::string& value) { return value.empty() ? nullptr : value.c_str(); };
  if (!mariadb().mysql_real_connect(mysql_, or_null(url.host), url.user.c_str(), or_null(url.password),
                                    or_null(url.database), static_cast<unsigned int>(url.port.value_or(3306)),
                                    nullptr, 0)) {
    // The message is copied before mysql_close frees the handle that owns it, and mysql_ is reset
    // so the destructor does not close it a second time.
    const std::string reason = mariadb().mysql_error(mysql_);
    mariadb().mysql_close(mysql_);
    mysql_ = nullptr;
    throw DatabaseError(without_secret(reason, password_));
  }
}

MysqlConnection::~MysqlConnection() {
  if (mysql_) mariadb().mysql_close(mysql_);
}

MysqlResult MysqlConnection::query(std::string_view sql) {
  if (mariadb().mysql_real_query(mysql_, sql.data(), static_cast<unsigned long>(sql.size())) != 0) fail();
  // A null result is either a statement without a result set (field count 0, returned as an empty
  // MysqlResult) or a failure to read one, which throws.
  MYSQL_RES* result = mariadb().mysql_store_result(mysql_);
  MysqlResult out;
  if (!result) {
    if (mariadb().mysql_field_count(mysql_) != 0) fail();
    return out;
  }
  const unsigned int count = mariadb().mysql_num_fields(result);
  MYSQL_FIELD* fields = mariadb().mysql_fetch_fields(result);
  for (unsigned int f = 0; f < count; ++f) {
    out.fields.push_back(
        {fields[f].name, static_cast<int>(fields[f].type), (fields[f].flags & UNSIGNED_FLAG) != 0});
  }
  while (MYSQL_ROW values = mariadb().mysql_fetch_row(result)) {
    const unsigned long* lengths = mariadb().mysql_fetch_lengths(result);
    std::vector<std::optional<std::string>> row;
    row.reserve(count);
    for (unsigned int f = 0; f < count; ++f) {
      // Values are copied with their lengths, so embedded zero bytes survive; a null pointer marks
      // SQL NULL.
      row.push_back(values[f] ? std::optional<std::string>(std::string(values[f], lengths[f]))
                              : std::nullopt);
    }
    out.rows.push_back(std::move(row));
  }
  mariadb().mysql_free_result(result);
  return out;
}

void MysqlConnection::fail() {
  throw DatabaseError(without_secret(mariadb().mysql_error(mysql_), password_),
                      mariadb().mysql_sqlstate(mysql_));
}

}  // namespace orvane::db
