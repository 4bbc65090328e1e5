#pragma once
/// An order-independent digest of the rows of a COPY stream, taken as the bytes pass through: the
/// copy hashes what it reads from the source, the verdict what it reads back from the target, and
/// neither side has to turn rows into text or read the source a second time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace orvane::data {

/// Rows and the sum (modulo 2^64) of a 64-bit hash of each row's bytes in one COPY format.
/// Digests of the same format add up: a table's digest is the sum of its chunks'.
struct RowsDigest {
  long long rows = 0;
  std::uint64_t sum = 0;
  bool binary = false;  ///< the COPY format the rows were hashed in

  RowsDigest& operator+=(const RowsDigest& other);
  /// 16 lower-case hex digits of the sum.
  std::string hex() const;
  /// {"rows": n, "sum": "<hex>", "format": "binary"|"text"}.
  Json to_json() const;
  /// The record `to_json` wrote, or nothing when `record` is not one.
  static std::optional<RowsDigest> from_json(const Json& record);
  bool operator==(const RowsDigest&) const = default;
};

/// Splits a COPY TO stream into rows, whatever the boundaries of the pieces it is fed in, and
/// digests each row. Binary streams are framed by their field lengths; text rows end at a newline,
/// which COPY escapes inside values.
class RowDigester {
 public:
  explicit RowDigester(bool binary);
  void feed(std::string_view data);
  /// The digest of the rows fed so far. Throws when the stream ended in the middle of a row.
  RowsDigest result() const;

 private:
  /// Consumes whole rows from the front of `data`; returns the bytes used.
  std::size_t consume(std::string_view data);
  std::size_t binary_row_size(std::string_view data) const;

  RowsDigest digest_;
  std::string pending_;  // the start of a row whose end has not arrived yet
  bool header_read_ = false;
  bool ended_ = false;  // a binary stream's trailer was seen
};

/// The 64-bit hash each row is summed by: stable across builds and platforms, so that digests kept
/// in a ledger compare with those of a later run.
std::uint64_t row_hash(std::string_view bytes);

}  // namespace orvane::data
