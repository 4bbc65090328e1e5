/*
 * Checks small core helpers against fixed expectations. The list helpers keep each item's first
 * appearance, and the digest and base64 encoders match known vectors. Version 4 UUID text has the
 * right shape and can be driven by an injected byte source. Named loggers are shared and print
 * only warnings and errors.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "core/digest.h"
#include "core/lists.h"
#include "core/log.h"
#include "core/uuid.h"

namespace orvane {
namespace {

TEST(Lists, DedupeAndUnionKeepFirstAppearance) {
  using V = std::vector<std::string>;
  EXPECT_EQ(lists::dedupe(V{"b", "a", "b", "c", "a"}), (V{"b", "a", "c"}));
  // union_of keeps the first list's order, then appends only the items of the second list it has
  // not seen.
  EXPECT_EQ(lists::union_of(V{"x", "y"}, V{"y", "z", "x"}), (V{"x", "y", "z"}));
  // Duplicates on either side count once: a, a, b against a, c share only a, so the count is 1.
  EXPECT_EQ(lists::shared_count(V{"a", "a", "b"}, V{"a", "c"}), 1u);
  EXPECT_TRUE(lists::contains(V{"a"}, std::string("a")));
  EXPECT_FALSE(lists::contains(V{}, std::string("a")));
}

TEST(Digest, KnownVectors) {
  EXPECT_EQ(digest::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(digest::sha256("abc").size(), 32u);
  EXPECT_EQ(digest::md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // RFC 4231 test case 2.
  EXPECT_EQ(digest::to_hex(digest::hmac_sha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(digest::base64(""), "");
  // Padding follows the input length modulo 3: one byte gives two '=' signs, two bytes give one,
  // and three give none.
  EXPECT_EQ(digest::base64("f"), "Zg==");
  EXPECT_EQ(digest::base64("fo"), "Zm8=");
  EXPECT_EQ(digest::base64("foo"), "Zm9v");
  // Built with an explicit length so the trailing zero byte is encoded instead of ending the
  // string.
  EXPECT_EQ(digest::base64(std::string("\xff\xfe\x00", 3)), "//4A");
}

TEST(Uuid, Version4TextAndTestSource) {
  const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string id = uuid4();
    EXPECT_TRUE(std::regex_match(id, shape)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 50u);
  // With every random byte 0xFF, the version digit is still forced to 4 and the variant's top two
  // bits to 10, so that hex digit reads b instead of f.
  set_uuid_random_source([](unsigned char* bytes) { std::fill(bytes, bytes + 16, 0xFF); });
  EXPECT_EQ(uuid4(), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  set_uuid_random_source(nullptr);
  EXPECT_NE(uuid4(), "ffffffff-ffff-4fff-bfff-ffffffffffff");
}

TEST(Log, WarningsAndErrorsReachStderrBare) {
  const Logger& logger = get_logger("core.test");
  EXPECT_EQ(&logger, &get_logger("core.test"));
  EXPECT_EQ(logger.name(), "core.test");
  ::testing::internal::CaptureStderr();
  logger.debug("hidden debug");
  logger.info("hidden info");
  logger.warning("careful");
  logger.error("broken");
  // Debug and info stay hidden; warnings and errors appear bare, one per line.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "careful\nbroken\n");
}

}  // namespace
}  // namespace orvane
