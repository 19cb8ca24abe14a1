/*
 * Checks how typed text becomes a number: as an optional double, as an optional 16-bit integer,
 * and through the rounding that sends halves to the even neighbour. Refused text comes back as an
 * empty optional, which keeps a typed zero apart from a refusal. The tests share no state and can
 * run in any order.
 */
#include "commands/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace zolva {
namespace {

TEST(ParseNumberTest, AcceptsWhatUsersType) {
  static constexpr struct {
    TextView text;
    double value;
  } kCases[] = {
      {u"0", 0},    {u"7", 7},         {u" 7 ", 7},       {u"\t12\t", 12},
      {u"-3", -3},  {u"+2", 2},        {u"1.5", 1.5},     {u".5", 0.5},
      {u"5.", 5},   {u"1e2", 100},     {u"2.5E-1", 0.25}, {u"007", 7},
      {u"-0.0", 0}, {u"100.000", 100}, {u"1e-400", 0},    {u"32768", 32768},
  };
  for (const auto& c : kCases) {
    const std::optional<double> value = ParseNumber(c.text);
    ASSERT_TRUE(value.has_value()) << ToUtf8(c.text);
    // The == here takes -0.0 and 0 as equal, so the "-0.0" row says nothing about the sign of the
    // zero.
    EXPECT_EQ(*value, c.value) << ToUtf8(c.text);
  }
}

TEST(ParseNumberTest, HugeNumbersReadAsInfinity) {
  EXPECT_EQ(ParseNumber(u"1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(ParseNumber(u"-1e400"), -std::numeric_limits<double>::infinity());
  // This is 1e395, still far above the largest double of about 1.8e308.
  EXPECT_EQ(ParseNumber(u"0.00001e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(ParseNumber(u"1e999999999999999999999"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(ParseNumber(u"0e999999"), 0.0);
}

TEST(ParseNumberTest, RefusesWhatIsNoNumber) {
  static constexpr TextView kCases[] = {
      u"",     u" ",      u"abc",    u"1a",     u"a1",     u"1 2", u"--1",      u"+",
      u".",    u"1e",     u"1e+",    u"e5",     u"inf",    u"nan", u"0x10",     u"1,5",
      u"1..2", u"\u0661", u"\uFF11", u"\xFFFF", u"\xD800", u"- 1", u"Infinity",
  };
  for (TextView text : kCases) {
    EXPECT_FALSE(ParseNumber(text).has_value()) << ToUtf8(text);
  }
  // The explicit length keeps the NUL in the view. Built from the pointer alone it would end after
  // "1" and be accepted.
  EXPECT_FALSE(ParseNumber(TextView(u"1\0", 2)).has_value());
}

TEST(RoundHalfEvenTest, HalvesGoToTheEvenNeighbour) {
  static constexpr struct {
    double in, out;
  } kCases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2},   {-0.5, 0},        {-1.5, -2},       {-2.5, -2},
                {2.4, 2}, {2.6, 3}, {-2.6, -3}, {-1237.5, -1238}, {-2499.5, -2500}, {7, 7}};
  for (const auto& c : kCases) EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
}

TEST(ParseInt16Test, KeepsToTheSixteenBitRange) {
  EXPECT_EQ(ParseInt16(u"1"), 1);
  EXPECT_EQ(ParseInt16(u"1.5"), 2);
  EXPECT_EQ(ParseInt16(u"0.5"), 0);
  EXPECT_EQ(ParseInt16(u"32767"), 32767);
  EXPECT_EQ(ParseInt16(u"-32768"), -32768);
  // Rounding comes before the range check: -32768.5 goes to the even -32768 and fits, while
  // 32767.5 goes to 32768 and does not.
  EXPECT_EQ(ParseInt16(u"-32768.5"), -32768);
  EXPECT_EQ(ParseInt16(u"32767.5"), std::nullopt);
  EXPECT_EQ(ParseInt16(u"32768"), std::nullopt);
  EXPECT_EQ(ParseInt16(u"-32769"), std::nullopt);
  EXPECT_EQ(ParseInt16(u"1e400"), std::nullopt);
  EXPECT_EQ(ParseInt16(u"-1e400"), std::nullopt);
  EXPECT_EQ(ParseInt16(u"one"), std::nullopt);
}

}  // namespace
}  // namespace zolva
