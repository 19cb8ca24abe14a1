// The IRC link's own pieces: the message parser, names, and the text between
// the room and the wire.
#include "chatroom/irc/irc_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chatroom/irc/irc_message.h"

namespace zolva {
namespace {

TEST(IrcMessage, ParsesTagsSourceCommandAndParams) {
  const auto m = ParseIrcMessage(
      "@time=2024-05-01T12:00:00.000Z;+x=a\\sb\\:c\\\\;batch :nick!u@h privmsg #room :.play 3");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->command, "PRIVMSG");
  EXPECT_EQ(m->SourceNick(), "nick");
  ASSERT_EQ(m->params.size(), 2u);
  EXPECT_EQ(m->params[1], ".play 3");
  EXPECT_EQ(m->Tag("+x").value_or("?"), "a b;c\\");
  EXPECT_EQ(m->Tag("batch").value_or("?"), "");
  EXPECT_FALSE(m->Tag("msgid"));
}

TEST(IrcMessage, RefusesMalformedLines) {
  static const std::string kBad[] = {
      "",
      ":only-a-source",
      ": PRIVMSG #a :x",
      "PRIV2MSG #a :x",
      "12 #a",
      std::string("PRIVMSG #a :x\0y", 15),
      "PRIVMSG #a :x\ry",
      "@ba$d=1 PRIVMSG #a :x",
      "@a=1",
      "CMD 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16",
      "PRIVMSG #a :" + std::string(600, 'x'),
      "@" + std::string(9000, 'a') + " PING x",
  };
  for (const std::string& line : kBad) EXPECT_FALSE(ParseIrcMessage(line)) << line.substr(0, 40);
}

TEST(IrcMessage, CaseMappingDecidesWhoIsWho) {
  EXPECT_TRUE(IrcSameName("Zed[1]", "zed{1}", IrcCaseMapping::kRfc1459));
  EXPECT_FALSE(IrcSameName("Zed[1]", "zed{1}", IrcCaseMapping::kAscii));
  EXPECT_TRUE(IrcSameName("a~", "A^", IrcCaseMapping::kRfc1459));
  EXPECT_FALSE(IrcSameName("a~", "A^", IrcCaseMapping::kStrictRfc1459));
  EXPECT_FALSE(IrcSameName("ZUser", "ZUser_", IrcCaseMapping::kRfc1459));
  EXPECT_FALSE(IrcSameName("ZUs\xd0\xb5r", "ZUser", IrcCaseMapping::kRfc1459));
  EXPECT_TRUE(IsIrcNick("[bob]_2"));
  EXPECT_FALSE(IsIrcNick("2bob"));
  EXPECT_FALSE(IsIrcNick("bo b"));
}

TEST(IrcText, ReadsUtf8ElseWindows1252) {
  EXPECT_EQ(DecodeIrcBytes("caf\xc3\xa9"), u"caf\u00e9");
  EXPECT_EQ(DecodeIrcBytes("caf\xe9 \x80"), u"caf\u00e9 \u20ac");
  EXPECT_FALSE(IsUtf8("\xc0\xaf"));          // overlong
  EXPECT_FALSE(IsUtf8("\xed\xa0\x80"));      // surrogate
  EXPECT_FALSE(IsUtf8("\xf4\x90\x80\x80"));  // past U+10FFFF
}

TEST(IrcText, FormattingCodesBecomeColoursNeverMarkupOrBreaks) {
  const StyledText shown = IrcFormattedText(
      u"\x03"
      u"04,01red\x0f \x02<b>\tx\x04"
      u"00FF00g");
  EXPECT_EQ(shown.text, u"red <b> xg");
  EXPECT_EQ(shown.colours[0], 0xFF0000u);
  EXPECT_EQ(shown.colours[3], kDefaultTextColour);
  EXPECT_EQ(shown.colours.back(), 0x00FF00u);
}

TEST(IrcText, FadedMarkupBecomesMergedColourRunsWithAReset) {
  const auto texts =
      IrcTextsFromMarkup(u"<Font Color=#0000FF>a<Font Color=#0000FE>b<Font Color=#000000>1,2",
                         IrcColours::kCodes, 400);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0],
            "\x03"
            "60ab\x03"
            "01\x02\x02"
            "1,2\x0f");
  // Exact colours: a run per colour, not per palette entry.
  EXPECT_EQ(IrcTextsFromMarkup(u"<Font Color=#0000FF>a<Font Color=#0000fe>b<Font Color=#000000>1,2",
                               IrcColours::kHex, 400)[0],
            "\x04"
            "0000FFa\x04"
            "0000FEb\x04"
            "000000\x02\x02"
            "1,2\x0f");
  EXPECT_EQ(IrcTextsFromMarkup(u"<Font Color=#0000FF>ab", IrcColours::kPlain, 400)[0], "ab");
  EXPECT_EQ(IrcTextsFromMarkup(u"plain .text", IrcColours::kCodes, 400)[0], "plain .text");
  EXPECT_EQ(IrcTextsFromMarkup(u"<a href=\"http://x.example/\"><Font Color=#0000FF>Get</a>",
                               IrcColours::kCodes, 400)[0],
            "http://x.example/");
  EXPECT_TRUE(IrcTextsFromMarkup(u"<Font Color=#0000FF>", IrcColours::kCodes, 400).empty());
}

TEST(IrcText, LongLinesAreCutAtCharactersWithTheirColours) {
  Text markup;
  for (int i = 0; i < 300; ++i) {
    markup += i % 2 ? u"<Font Color=#FF0000>\u00e9" : u"<Font Color=#0000FF>\u20ac";
  }
  const std::size_t budget = 50;
  for (const auto& [colours, code] :
       {std::pair{IrcColours::kCodes, '\x03'}, std::pair{IrcColours::kHex, '\x04'}}) {
    const auto texts = IrcTextsFromMarkup(markup, colours, budget);
    ASSERT_GT(texts.size(), 1u);
    std::size_t shown = 0;
    for (const std::string& text : texts) {
      EXPECT_LE(text.size(), budget);
      EXPECT_TRUE(IsUtf8(text));
      EXPECT_EQ(text.front(), code) << "each piece starts with its colour";
      EXPECT_EQ(text.back(), '\x0f');
      const StyledText styled = IrcFormattedText(DecodeIrcBytes(text));
      shown += styled.text.size();
      if (colours == IrcColours::kHex) {
        EXPECT_EQ(styled.colours.front(), styled.text.front() == u'\u00e9' ? 0xFF0000u : 0x0000FFu)
            << "the exact colour comes through";
      }
    }
    EXPECT_EQ(shown, 300u) << "nothing lost or doubled at the cuts";
  }
}

TEST(IrcText, NearestPaletteColour) {
  EXPECT_EQ(NearestIrcColour(0x000000), 1);
  EXPECT_EQ(NearestIrcColour(0xFFFFFF), 0);
  EXPECT_EQ(NearestIrcColour(0x0101DF), 12);
  // A palette colour is its own nearest, and its code reads back as it.
  EXPECT_EQ(NearestIrcColour(0x7F0000), 5);
  EXPECT_EQ(IrcFormattedText(u"\x03"
                             u"05x")
                .colours,
            std::vector<Colour>{0x7F0000u});
}

}  // namespace
}  // namespace zolva
