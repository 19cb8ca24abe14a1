#include "util/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>

namespace zolva {
namespace {

#ifdef _WIN32
// The ANSI code page: Windows-1252 on the test systems.
TEST(CodePage, BulletAndMiddleDotAreTheirWindows1252Bytes) {
  const std::string bytes = ToCodePage(u"\u2022 \u00B7 \u00F8");
  ASSERT_EQ(bytes.size(), 5u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 149);
  EXPECT_EQ(static_cast<unsigned char>(bytes[2]), 183);
  EXPECT_EQ(static_cast<unsigned char>(bytes[4]), 0xF8);
  EXPECT_EQ(FromCodePage(bytes), u"\u2022 \u00B7 \u00F8");
}

// Best fit would make each of these lookalikes the plain name.
TEST(CodePage, CharactersTheCodePageLacksBecomeQuestionMarksNeverLookalikes) {
  EXPECT_EQ(ToCodePage(u"a\u4E2Db\xD800"), "a?b?");
  EXPECT_EQ(ToCodePage(u"\uFF3AolvaUser Z\u014DlvaUser ZolvaU\u015Fer \u0131 \u2215"),
            "?olvaUser Z?lvaUser ZolvaU?er ? ?");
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
#else
// UTF-8, the platform's own: text of any script crosses whole.
TEST(CodePage, IsUtf8AndCarriesAnyScriptWhole) {
  const Text text = u"\u0418\u0432\u0430\u043D \u674E\u5C0F\u9F8D \uFF3A \u2022 \U0001F3B5";
  EXPECT_EQ(ToCodePage(text), ToUtf8(text));
  EXPECT_EQ(FromCodePage(ToCodePage(text)), text);
  EXPECT_EQ(ToCodePage(u"a\xD800"), "a\xEF\xBF\xBD");  // a lone surrogate is no character
}

// What an earlier build wrote (mp3.ini in Windows-1252) still reads: every
// byte that does not begin a well-formed UTF-8 sequence is one Windows-1252
// character, so an ill-formed sequence never spells what it would decode to.
TEST(CodePage, BytesThatAreNotUtf8ReadAsWindows1252) {
  static constexpr struct {
    const char* bytes;
    const char16_t* text;
  } kCases[] = {
      {"DIR=/home/u/M\xFCsik \x95 \xE9t\xE9", u"DIR=/home/u/M\u00FCsik \u2022 \u00E9t\u00E9"},
      {"\xD0\x9C\xD1\x83\xFC", u"\u041C\u0443\u00FC"},              // UTF-8 and 1252 side by side
      {"\xC0\xAE", u"\u00C0\u00AE"},                                // overlong ".": not a dot
      {"\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},                      // an encoded surrogate
      {"\xE2\x82", u"\u00E2\u201A"},                                // cut short
      {"\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},  // unassigned: C1
      {"\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
  };
  for (const auto& c : kCases) EXPECT_EQ(FromCodePage(c.bytes), c.text) << c.bytes;
  for (int b = 0x80; b < 0x100; ++b) {
    EXPECT_EQ(FromCodePage(std::string(1, static_cast<char>(b))).size(), 1u) << b;
  }
}
#endif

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

// The edges of each range, as the room, the IRC text and the tag report
// blank them.
TEST(CharacterClasses, ControlAndLineBreakEdges) {
  static constexpr struct {
    char32_t c;
    bool control, line_break;
  } kCases[] = {
      {0x00, true, true},      {0x1F, true, true},    {0x20, false, false},  {0x7E, false, false},
      {0x7F, true, true},      {0x85, true, true},    {0x9F, true, true},    {0xA0, false, false},
      {0x2027, false, false},  {0x2028, false, true}, {0x2029, false, true}, {0x202A, false, false},
      {0x1F3B5, false, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(IsControlCharacter(c.c), c.control) << std::hex << static_cast<std::uint32_t>(c.c);
    EXPECT_EQ(IsLineBreakOrControl(c.c), c.line_break)
        << std::hex << static_cast<std::uint32_t>(c.c);
  }
  EXPECT_TRUE(IsDigit('0') && IsDigit(u'9') && !IsDigit('/') && !IsDigit(':'));
  EXPECT_FALSE(IsDigit(static_cast<char>(0xB0)));  // a byte beyond ASCII
  EXPECT_FALSE(IsDigit(u'\uFF11'));                // a fullwidth digit
}

TEST(StartsWithNoCase, FoldsOnlyTheTextsAsciiLetters) {
  EXPECT_TRUE(StartsWithNoCase(u"<A HREF=x>", u"<a href="));
  EXPECT_TRUE(StartsWithNoCase(u"font", u"font"));
  EXPECT_FALSE(StartsWithNoCase(u"fon", u"font"));
  EXPECT_FALSE(StartsWithNoCase(u"\u00C9t\u00E9", u"\u00E9t"));
  EXPECT_FALSE(StartsWithNoCase(u"[a", u"{a"));  // '[' is not a letter
}

}  // namespace
}  // namespace zolva
