#pragma once
/// libpq, loaded when the first PostgreSQL connection needs it rather than at start-up.
#include <libpq-fe.h>

#include "core/shared_library.h"

namespace orvane::db {

// clang-format off
#define ORVANE_LIBPQ_FUNCTIONS(X) \
  X(PQlibVersion) \
  X(PQisthreadsafe) \
  X(PQconnectdbParams) \
  X(PQconninfoParse) \
  X(PQconninfoFree) \
  X(PQfinish) \
  X(PQstatus) \
  X(PQtransactionStatus) \
  X(PQbackendPID) \
  X(PQerrorMessage) \
  X(PQsetNoticeProcessor) \
  X(PQescapeLiteral) \
  X(PQfreemem) \
  X(PQexec) \
  X(PQexecParams) \
  X(PQsendPrepare) \
  X(PQsendQueryPrepared) \
  X(PQgetResult) \
  X(PQclear) \
  X(PQresultStatus) \
  X(PQresultErrorMessage) \
  X(PQresultErrorField) \
  X(PQcmdTuples) \
  X(PQntuples) \
  X(PQnfields) \
  X(PQfname) \
  X(PQftype) \
  X(PQgetvalue) \
  X(PQgetisnull) \
  X(PQgetlength) \
  X(PQenterPipelineMode) \
  X(PQexitPipelineMode) \
  X(PQpipelineSync) \
  X(PQputCopyData) \
  X(PQputCopyEnd) \
  X(PQgetCopyData)
// clang-format on

/// The libpq functions the suite calls, one slot per function under its own name.
struct LibpqFunctions {
  ORVANE_LIBPQ_FUNCTIONS(ORVANE_LIBRARY_SLOT)
};

/// libpq itself, opened on first use (for checks that report whether it can be loaded).
SharedLibrary& libpq_library();

/// libpq's functions, the library opened on the first call. Throws Error naming libpq when it
/// cannot be loaded.
const LibpqFunctions& libpq();

}  // namespace orvane::db
