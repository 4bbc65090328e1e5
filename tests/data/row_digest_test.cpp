// RowDigester: rows found in COPY streams however they are cut, digests that add up by chunk.
#include "data/adapters/postgresql/row_digest.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/error.h"

namespace orvane::data {
namespace {

std::string be16(int v) { return {static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)}; }
std::string be32(int v) {
  return {static_cast<char>((v >> 24) & 0xff), static_cast<char>((v >> 16) & 0xff),
          static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)};
}

// One binary COPY tuple; an absent field is NULL.
std::string tuple(const std::vector<std::optional<std::string>>& fields) {
  std::string out = be16(static_cast<int>(fields.size()));
  for (const auto& f : fields) out += f ? be32(static_cast<int>(f->size())) + *f : be32(-1);
  return out;
}

std::string binary_stream(const std::vector<std::string>& tuples, const std::string& extension = "") {
  std::string out("PGCOPY\n\377\r\n\0", 11);
  out += be32(0) + be32(static_cast<int>(extension.size())) + extension;
  for (const auto& t : tuples) out += t;
  return out + be16(-1);
}

RowsDigest digest_in_pieces(bool binary, const std::string& stream, std::size_t piece) {
  RowDigester digester(binary);
  for (std::size_t at = 0; at < stream.size(); at += piece)
    digester.feed(std::string_view(stream).substr(at, piece));
  return digester.result();
}

const std::vector<std::string> kTuples = {tuple({"\x00\x00\x00\x07", std::nullopt, ""}),
                                          tuple({std::string(300, 'x'), "Grüße", "\n"}), tuple({}),
                                          tuple({"\xff\xff", "a", std::nullopt})};

TEST(RowDigester, FindsTheSameRowsWhereverThePiecesEnd) {
  for (const bool binary : {true, false}) {
    const std::string stream = binary ? binary_stream(kTuples, "ext!") : "1\t\\N\t\n2\tGr\\303\\274\t\\n\n\n";
    const RowsDigest whole = digest_in_pieces(binary, stream, stream.size());
    EXPECT_EQ(whole.rows, binary ? 4 : 3);
    EXPECT_EQ(whole.binary, binary);
    for (std::size_t piece : {1, 2, 3, 7, 19, 64}) {
      SCOPED_TRACE((binary ? "binary, pieces of " : "text, pieces of ") + std::to_string(piece));
      EXPECT_EQ(digest_in_pieces(binary, stream, piece), whole);
    }
  }
}

TEST(RowDigester, AddsUpOverChunksInAnyOrderAndTellsRowsApart) {
  const RowsDigest all = digest_in_pieces(true, binary_stream(kTuples), 5);
  RowsDigest by_chunks = digest_in_pieces(true, binary_stream({kTuples[3], kTuples[1]}), 3);
  by_chunks += digest_in_pieces(true, binary_stream({kTuples[2], kTuples[0]}), 11);
  EXPECT_EQ(by_chunks, all);

  // A changed value, a lost row and a doubled row each change the digest.
  const std::vector<std::vector<std::string>> others = {
      {kTuples[0], kTuples[1], kTuples[2], tuple({"\xff\xfe", "a", std::nullopt})},
      {kTuples[0], kTuples[1], kTuples[2]},
      {kTuples[0], kTuples[1], kTuples[2], kTuples[3], kTuples[3]}};
  for (const auto& other : others) EXPECT_NE(digest_in_pieces(true, binary_stream(other), 4).sum, all.sum);
}

TEST(RowDigester, RefusesStreamsCutShortOrNotBinary) {
  const std::string stream = binary_stream(kTuples);
  RowDigester cut(true);
  cut.feed(std::string_view(stream).substr(0, stream.size() - 5));
  EXPECT_THROW(cut.result(), Error);

  RowDigester text_line(false);
  text_line.feed("1\tno newline yet");
  EXPECT_THROW(text_line.result(), Error);

  RowDigester not_binary(true);
  EXPECT_THROW(not_binary.feed("id\tname\n1\tAda\n........"), Error);
}

TEST(RowDigester, KeepsItsHashAndRecordFromBuildToBuild) {
  // Ledgers keep digests for a later run, possibly of another build: the hash must not change.
  EXPECT_EQ(row_hash(""), 0x97eaa3baca70ba63ULL);
  EXPECT_EQ(row_hash("PGCOPY rows"), 0xb8c833dd11ffbd25ULL);
  const RowsDigest digest = digest_in_pieces(true, binary_stream(kTuples), 8);
  EXPECT_EQ(RowsDigest::from_json(digest.to_json()), digest);
  for (const auto* bad : {R"({"rows": 3})", R"({"rows": 3, "sum": "xyz", "format": "binary"})",
                          R"({"rows": 3, "sum": "0123456789abcdef", "format": "csv"})",
                          R"({"rows": 3, "sum": "0123456789abcdef", "format": 7})", "null"})
    EXPECT_FALSE(RowsDigest::from_json(Json::parse(bad))) << bad;
}

}  // namespace
}  // namespace orvane::data
