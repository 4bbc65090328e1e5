/*
 * Helpers that the adapter's source files share: a logger for the adapter, an owning pointer that
 * clears libpq results, converters from nullable column text to Json, strict integer parsing, and
 * builders for lists of quoted column names and numbered $n placeholders. Every helper works only
 * on its arguments. A missing or badly typed record member, or bad number text given to
 * nullable_int, ends in a thrown error rather than a default value.
 */
#pragma once
// Helpers shared by the files of the PostgreSQL adapter; not part of its interface.

#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/log.h"
#include "data/adapters/postgresql/adapter.h"
#include "db/libpq.h"

namespace orvane::data::postgresql_detail {

using db::drain;
using db::result_message;
using db::throw_result_error;
using db::trim_message;

inline const Logger& logger() { return get_logger("data.adapters.postgresql"); }

// Clears each PGresult through the loaded libpq when a ResultPtr leaves scope, so a throw between
// a query and its last use still frees the result.
struct ResultDeleter {
  void operator()(PGresult* r) const { db::libpq().PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

inline Json nullable_text(const Value& v) { return v ? Json(*v) : Json(nullptr); }

// A SQL NULL becomes Json null. Text that is not a number makes std::stoll throw.
inline Json nullable_int(const Value& v) { return v ? Json(std::stoll(*v)) : Json(nullptr); }

// Succeeds only when the whole text is an integer that fits in long long: "42" parses, but "42x",
// "" and "99999999999999999999" fail.
inline bool parse_int64(const std::string& text, long long& out) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

inline std::string join_quoted(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += quote_identifier(names[i]);
  }
  return out;
}

// Numbering starts at `from`, so placeholders(3, 2) gives "$3, $4" for parameters that follow two
// earlier ones.
inline std::string placeholders(std::size_t from, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += ", ";
    out += "$" + std::to_string(from + i);
  }
  return out;
}

// Throws a usage error when the member is absent or not a string. The returned reference is valid
// only as long as the record.
inline const std::string& required_text(const Json& record, const char* key) {
  if (!record.contains(key) || !record[key].is_string()) {
    throw Error(std::string("record has no text member '") + key + "'", ErrorKind::usage);
  }
  return record[key].get_ref<const std::string&>();
}

// A double is truncated toward zero (2.9 gives 2), and numeric text is parsed strictly. Null,
// booleans and other text give `fallback`.
inline long long json_integer(const Json& value, long long fallback) {
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number()) return static_cast<long long>(value.get<double>());
  if (value.is_string()) {
    long long parsed = 0;
    if (parse_int64(value.get<std::string>(), parsed)) return parsed;
  }
  return fallback;
}

}  // namespace orvane::data::postgresql_detail
