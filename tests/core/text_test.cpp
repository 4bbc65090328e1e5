/*
 * Tests the text helpers: case mapping that leaves invalid bytes alone, trimming, splitting and
 * joining, padding measured in code points, number formatting and lenient percent decoding.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <climits>

#include "core/percent.h"

namespace orvane::text {
namespace {

TEST(Text, CaseTrimSplitJoinReplace) {
  EXPECT_EQ(upper("caf\xc3\xa9 x1"), "CAF\xc3\x89 X1");
  EXPECT_EQ(lower("ABC\xc3\x89"), "abc\xc3\xa9");
  // A byte that is not valid UTF-8 passes through unchanged.
  EXPECT_EQ(upper("a\xff"), "A\xff");
  EXPECT_EQ(trim(" \t x y \n"), "x y");
  EXPECT_EQ(trim("   "), "");
  // Empty fields, a trailing one included, are kept; splitting empty text gives one empty field.
  EXPECT_EQ(split("a,,b,", ','), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(split("", ','), (std::vector<std::string>{""}));
  EXPECT_EQ(words("  a \t b\nc  "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(words(" \t ").empty());
  EXPECT_EQ(join({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(replace_all("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(replace_all("abc", "", "x"), "abc");
  EXPECT_TRUE(contains("haystack", "st"));
  EXPECT_FALSE(contains("haystack", "x"));
}

TEST(Text, PaddingCountsCodePoints) {
  // Nine bytes hold five code points: three ASCII letters and two multi-byte sequences.
  EXPECT_EQ(code_points("caf\xc3\xa9\xf0\x9f\x98\x80"), 5u);
  EXPECT_EQ(pad_right("\xc3\xa9", 3), "\xc3\xa9  ");
  EXPECT_EQ(pad_left("\xc3\xa9", 3), "  \xc3\xa9");
  EXPECT_EQ(pad_right("long", 2), "long");
}

TEST(Text, Numbers) {
  struct Row {
    double value;
    const char* expected;
  };
  for (const Row& row : std::vector<Row>{{0.1, "0.1"},
                                         {1.0, "1.0"},
                                         {1e16, "1e+16"},
                                         {0.6500000000000001, "0.6500000000000001"},
                                         {-2.5, "-2.5"}}) {
    SCOPED_TRACE(row.expected);
    // shortest keeps a decimal point on whole numbers, switches to exponent form at 1e16, and
    // keeps 0.6500000000000001 whole instead of rounding it to 0.65.
    EXPECT_EQ(shortest(row.value), row.expected);
  }
  // 4.25 is exact in binary, so this is a true tie, and it goes to the even digit, 4.2.
  EXPECT_EQ(fixed(4.25, 1), "4.2");
  EXPECT_EQ(fixed(4.0, 0), "4");
  EXPECT_EQ(thousands(0), "0");
  EXPECT_EQ(thousands(999), "999");
  EXPECT_EQ(thousands(12345), "12,345");
  EXPECT_EQ(thousands(1234567), "1,234,567");
  EXPECT_EQ(thousands(-1234), "-1,234");
  // The most negative long long, whose negation does not fit in the type.
  EXPECT_EQ(thousands(LLONG_MIN), "-9,223,372,036,854,775,808");
}

TEST(Text, PercentDecodeKeepsStrayPercentSigns) {
  EXPECT_EQ(text::percent_decode("a%40b%2fc"), "a@b/c");
  // A percent sign without two hex digits after it is kept, and '+' stays as is instead of turning
  // into a space.
  EXPECT_EQ(text::percent_decode("100%"), "100%");
  EXPECT_EQ(text::percent_decode("%4"), "%4");
  EXPECT_EQ(text::percent_decode("%zz+%41"), "%zz+A");
}

}  // namespace
}  // namespace orvane::text
