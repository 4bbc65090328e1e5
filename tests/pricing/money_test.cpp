// Exact dollar amounts: parsing, rounding to cents and products with quantities.
#include "pricing/money.h"

#include <gtest/gtest.h>

namespace orvane::pricing {
namespace {

// micros counts millionths of a dollar. A seventh decimal of 5 or more rounds up: 0.0000004 gives
// 0, 0.0000005 gives 1 and 1.2345675 gives 1234568. An exponent is accepted ("1e-05" is 10), and
// empty text is zero.
TEST(Money, ParsesDecimalTextExactly) {
  struct Row {
    std::string text;
    std::int64_t micros;
  };
  const std::vector<Row> rows = {
      {"0.0116", 11600}, {"730", 730000000},     {"-0.5", -500000}, {"+2", 2000000},         {"0.0000004", 0},
      {"0.0000005", 1},  {"1.2345675", 1234568}, {"1e-05", 10},     {"12.000000", 12000000}, {"", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Money::parse(row.text).micros, row.micros);
  }
}

TEST(Money, TwoDecimalsRoundHalfAwayFromZero) {
  EXPECT_EQ(Money::parse("1234.565").two_decimals(), "1234.57");
  EXPECT_EQ(Money::parse("1234.564999").two_decimals(), "1234.56");
  EXPECT_EQ(Money::parse("-0.5").two_decimals(), "-0.50");
  // -0.004 rounds to zero, and zero is written without a sign.
  EXPECT_EQ(Money::parse("-0.004").two_decimals(), "0.00");  // no "-0.00"
  EXPECT_EQ(Money::parse("-0.005").two_decimals(), "-0.01");
  EXPECT_EQ(Money{}.two_decimals(), "0.00");
  EXPECT_EQ(Money::parse("7").two_decimals(), "7.00");
}

TEST(Money, SumsAndProductsStayExact) {
  // Ten times 0.0116 an hour for 730 hours is exactly 84.68, which doubles would miss.
  Money total;
  // Each term is 0.0116 × 730 = 8.468 exactly, and ten of them sum to 84.68.
  for (int i = 0; i < 10; ++i) total = total + Money::parse("0.0116").times(Money::parse("730"));
  EXPECT_EQ(total, Money::parse("84.68"));
  // 1.5 µ$ × 0.5 = 0.75 µ$, which rounds to 1. The negative case on the next line mirrors it to
  // -1.
  EXPECT_EQ(Money::parse("0.0000015").times(Money::parse("0.5")).micros, 1);  // 0.75 µ$ rounds up
  EXPECT_EQ(Money::parse("-0.0000015").times(Money::parse("0.5")).micros, -1);
  // from_double must land on the same micros that parsing the decimal text gives.
  EXPECT_EQ(Money::from_double(8.468), Money::parse("8.468"));
  EXPECT_DOUBLE_EQ(Money::parse("101.616").to_double(), 101.616);
  EXPECT_LT(Money::parse("0.99"), Money::parse("1"));
  EXPECT_EQ(Money::parse("5") - Money::parse("7.25"), Money::parse("-2.25"));
}

}  // namespace
}  // namespace orvane::pricing
