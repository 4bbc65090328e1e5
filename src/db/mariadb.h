#pragma once
/// MariaDB Connector/C, loaded when the first MySQL connection needs it rather than at start-up.
#include <mysql.h>

#include "core/shared_library.h"

namespace orvane::db {

// clang-format off
#define ORVANE_MARIADB_FUNCTIONS(X) \
  X(mysql_get_client_info) \
  X(mysql_init) \
  X(mysql_options) \
  X(mysql_optionsv) \
  X(mysql_real_connect) \
  X(mysql_close) \
  X(mysql_error) \
  X(mysql_sqlstate) \
  X(mysql_real_query) \
  X(mysql_store_result) \
  X(mysql_field_count) \
  X(mysql_num_fields) \
  X(mysql_fetch_fields) \
  X(mysql_fetch_row) \
  X(mysql_fetch_lengths) \
  X(mysql_free_result)
// clang-format on

/// The MariaDB Connector/C functions the suite calls, one slot per function under its own name.
struct MariadbFunctions {
  ORVANE_MARIADB_FUNCTIONS(ORVANE_LIBRARY_SLOT)
};

/// The connector itself, opened on first use (for checks that report whether it can be loaded).
SharedLibrary& mariadb_library();

/// The connector's functions, the library opened on the first call. Throws Error naming libmariadb
/// when it cannot be loaded.
const MariadbFunctions& mariadb();

}  // namespace orvane::db
