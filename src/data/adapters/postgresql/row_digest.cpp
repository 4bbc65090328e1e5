/*
 * Computes a digest of a COPY stream's rows that does not depend on row order: each row's bytes go
 * through a fixed 64-bit multiply-and-fold hash, and the hashes are added modulo 2^64 along with a
 * row count. A RowDigester is fed pieces of the stream in any sizes. It holds an incomplete row in
 * pending_ until the rest arrives, and consume splits whole rows off the front, by newline in text
 * mode or by field lengths after the binary header. result() refuses a stream that stopped
 * mid-row, and digests round-trip through JSON with the sum as fixed-width hex.
 */
#include "data/adapters/postgresql/row_digest.h"

#include <cstring>

#include "core/error.h"

namespace orvane::data {
namespace {

constexpr std::uint64_t kSeed0 = 0xa0761d6478bd642fULL;
constexpr std::uint64_t kSeed1 = 0xe7037ed1a0b428dbULL;
constexpr std::uint64_t kSeed2 = 0x8ebc6af09c88c6e3ULL;
// "PGCOPY\n\377\r\n\0", then 32-bit flags and the length of the header extension.
constexpr std::string_view kBinarySignature("PGCOPY\n\377\r\n\0", 11);
// The 11-byte signature, then 4 bytes of flags, then 4 bytes of extension length, for 19 bytes in
// all; the extension length therefore starts at offset 15.
constexpr std::size_t kBinaryHeader = 11 + 4 + 4;

// Folds the 128-bit product of two words into one: every input bit reaches every output bit.
std::uint64_t fold_multiply(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// Little-endian words whatever the host, so that every platform hashes alike.
std::uint64_t load_le(const char* p, std::size_t n) {
  std::uint64_t value = 0;
  // n is at most 8, and the bytes not copied stay zero, so a 3-byte tail fills only the three
  // low-order bytes.
  std::memcpy(&value, p, n);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  value = __builtin_bswap64(value);
#endif
  return value;
}

std::uint32_t load_be32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return (std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) | (std::uint32_t{u[2]} << 8) | u[3];
}

std::int16_t load_be16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  // The result is signed so that the trailer's field count of 0xFFFF reads as -1.
  return static_cast<std::int16_t>((u[0] << 8) | u[1]);
}

}  // namespace

std::uint64_t row_hash(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  // The length is mixed into the starting state as well as the end, so inputs that share a prefix
  // but differ in length diverge from the first block.
  std::uint64_t h = kSeed0 ^ fold_multiply(n ^ kSeed1, kSeed2);
  for (; n >= 16; p += 16, n -= 16) h = fold_multiply(load_le(p, 8) ^ kSeed1, load_le(p + 8, 8) ^ h);
  // A tail of 9 to 15 bytes is taken as one full word plus n-8 bytes. For example, 20 bytes give
  // one 16-byte block and then a 4-byte tail handled by the else branch.
  if (n > 8) {
    h = fold_multiply(load_le(p, 8) ^ kSeed1, load_le(p + 8, n - 8) ^ h);
  } else if (n > 0) {
    h = fold_multiply(load_le(p, n) ^ kSeed1, h ^ kSeed2);
  }
  return fold_multiply(h ^ kSeed0, bytes.size() ^ kSeed1);
}

// Addition wraps modulo 2^64, so chunk digests can be combined in any order. The left side's
// binary flag is kept.
RowsDigest& RowsDigest::operator+=(const RowsDigest& other) {
  rows += other.rows;
  sum += other.sum;
  return *this;
}

std::string RowsDigest::hex() const {
  static const char* digits = "0123456789abcdef";
  std::string out(16, '0');
  // Position i = 15 writes the top nibble to out[0], so a sum of 0x1f gives "000000000000001f".
  for (int i = 15; i >= 0; --i) out[static_cast<std::size_t>(15 - i)] = digits[(sum >> (4 * i)) & 0xf];
  return out;
}

Json RowsDigest::to_json() const {
  return {{"rows", rows}, {"sum", hex()}, {"format", binary ? "binary" : "text"}};
}

std::optional<RowsDigest> RowsDigest::from_json(const Json& record) {
  if (!record.is_object() || !record.contains("rows") || !record["rows"].is_number_integer() ||
      !record.contains("sum") || !record["sum"].is_string() || !record.contains("format") ||
      !record["format"].is_string())
    return std::nullopt;
  const std::string sum = record["sum"].get<std::string>();
  const std::string format = record["format"].get<std::string>();
  // Exactly 16 lower-case digits are required, matching what hex() writes, which also keeps stoull
  // within 64 bits.
  if (sum.size() != 16 || sum.find_first_not_of("0123456789abcdef") != std::string::npos ||
      (format != "binary" && format != "text"))
    return std::nullopt;
  RowsDigest digest;
  digest.rows = record["rows"].get<long long>();
  digest.sum = std::stoull(sum, nullptr, 16);
  digest.binary = format == "binary";
  return digest;
}

RowDigester::RowDigester(bool binary) { digest_.binary = binary; }

void RowDigester::feed(std::string_view data) {
  // When nothing is pending, whole rows are hashed straight from the caller's buffer and only the
  // unfinished tail is copied.
  if (pending_.empty()) {
    const std::size_t used = consume(data);
    pending_.assign(data.substr(used));
    return;
  }
  // A partial row is already buffered, so the new piece is appended to complete it before
  // consuming.
  pending_.append(data);
  const std::size_t used = consume(pending_);
  pending_.erase(0, used);
}

RowsDigest RowDigester::result() const {
  // Bytes left in pending_ mean the last row never finished. This also covers a binary header that
  // never arrived in full.
  if (!pending_.empty()) throw Error("the COPY stream ended in the middle of a row");
  return digest_;
}

// Returns 0 when data does not yet hold the whole row. A field length of -1 marks NULL with no
// bytes following, so one 4-byte field gives 2 + 4 + 4 = 10.
std::size_t RowDigester::binary_row_size(std::string_view data) const {
  if (data.size() < 2) return 0;
  const int fields = load_be16(data.data());
  if (fields < 0) return 2;  // the trailer
  std::size_t at = 2;
  for (int i = 0; i < fields; ++i) {
    if (data.size() < at + 4) return 0;
    const auto length = static_cast<std::int32_t>(load_be32(data.data() + at));
    at += 4;
    if (length > 0) at += static_cast<std::size_t>(length);
    if (data.size() < at) return 0;
  }
  return at;
}

std::size_t RowDigester::consume(std::string_view data) {
  std::size_t at = 0;
  if (!digest_.binary) {
    while (true) {
      // In text mode the newline ends a row but is not part of the hashed bytes; text streams
      // never set ended_.
      const std::size_t end = data.find('\n', at);
      if (end == std::string_view::npos) return at;
      digest_.sum += row_hash(data.substr(at, end - at));
      ++digest_.rows;
      at = end + 1;
    }
  }
  if (!header_read_) {
    // Returning 0 keeps the whole piece in pending_ until the full header and extension are
    // present.
    if (data.size() < kBinaryHeader) return 0;
    if (data.substr(0, kBinarySignature.size()) != kBinarySignature)
      throw Error("the COPY stream is not in the binary format");
    const std::size_t extension = load_be32(data.data() + 15);
    if (data.size() < kBinaryHeader + extension) return 0;
    at = kBinaryHeader + extension;
    header_read_ = true;
  }
  while (at < data.size()) {
    // Any bytes after the trailer are an error.
    if (ended_) throw Error("the COPY stream goes on after its end");
    const std::size_t size = binary_row_size(data.substr(at));
    if (size == 0) return at;
    // A row with zero fields also measures 2 bytes, so only the negative field count identifies
    // the trailer.
    if (size == 2 && load_be16(data.data() + at) < 0) {
      ended_ = true;
    } else {
      digest_.sum += row_hash(data.substr(at, size));
      ++digest_.rows;
    }
    at += size;
  }
  return at;
}

}  // namespace orvane::data
