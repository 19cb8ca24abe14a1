#include "util/text.h"

#include <gtest/gtest.h>

namespace zolva {
namespace {

TEST(CodePage, BulletAndMiddleDotAreTheirWindows1252Bytes) {
  const std::string bytes = ToCodePage(u"\u2022 \u00B7 \u00F8");
  ASSERT_EQ(bytes.size(), 5u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 149);
  EXPECT_EQ(static_cast<unsigned char>(bytes[2]), 183);
  EXPECT_EQ(static_cast<unsigned char>(bytes[4]), 0xF8);
  EXPECT_EQ(FromCodePage(bytes), u"\u2022 \u00B7 \u00F8");
}

TEST(CodePage, UnmappableCharactersBecomeQuestionMarks) {
  EXPECT_EQ(ToCodePage(u"a\u4E2Db\xD800"), "a?b?");
}

TEST(CodePage, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const Text text = FromCodePage(all);
  ASSERT_EQ(text.size(), 256u);
  EXPECT_EQ(ToCodePage(text), all);
}

TEST(CodePage, HugeTextConvertsWhole) {
  const Text big(100000, u'\u2022');
  EXPECT_EQ(ToCodePage(big), std::string(100000, '\x95'));
}

TEST(Utf8, RoundTripsAndReplacesLoneSurrogates) {
  const Text text = u"Z\u00F8lva \u2022 \U0001F3B5";
  EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
  EXPECT_EQ(ToUtf8(u"\xDC00"), "\xEF\xBF\xBD");
  EXPECT_EQ(FromUtf8("\xFF"
                     "a"),
            u"\uFFFDa");
}

TEST(Utf8, IllFormedBytesBecomeReplacementCharactersNeverWhatTheySpell) {
  static constexpr struct {
    const char* bytes;
    const char16_t* text;
  } kCases[] = {
      {"\xC0\xAEtotal", u"\uFFFD\uFFFDtotal"},    // overlong "."
      {"\xE0\x80\xAE.", u"\uFFFD\uFFFD\uFFFD."},  // overlong, 3 bytes
      {"\xF0\x80\x80\xAE", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xED\xA0\x80x", u"\uFFFD\uFFFD\uFFFDx"},          // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xE2\x82", u"\uFFFD"},                            // cut short at the end
      {"\xE2\x82z", u"\uFFFDz"},                          // cut short
      {"\x80\xBF", u"\uFFFD\uFFFD"},                      // stray continuations
      {"\xC2\x85\xE2\x80\xA8", u"\u0085\u2028"},          // well-formed stays
      {"\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
  };
  for (const auto& c : kCases) EXPECT_EQ(FromUtf8(c.bytes), c.text) << c.bytes;
}

TEST(LowerCase, HandlesAsciiAndLatin1ButNotTheMultiplicationSign) {
  EXPECT_EQ(LowerCase(u"My SONG \u00C9\u00D8\u00D7\u00DE \u0152"),
            u"my song \u00E9\u00F8\u00D7\u00FE \u0153");
}

TEST(InStr, CountsFromOneAndGivesZeroWhenMissing) {
  EXPECT_EQ(InStr(1, u"Welcome, Bob!", u"!"), 13u);
  EXPECT_EQ(InStr(1, u"abc", u"x"), 0u);
  EXPECT_EQ(InStr(4, u"abc", u"c"), 0u);
  EXPECT_EQ(InStr(9, u"abc", u"a"), 0u);
}

}  // namespace
}  // namespace zolva
