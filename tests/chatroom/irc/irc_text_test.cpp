// The IRC link's own pieces: the message parser, names and addresses, and
// the text between the room and the wire.
#include "chatroom/irc/irc_text.h"

#include <gtest/gtest.h>

#include <string>

#include "chatroom/irc/irc_link.h"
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
  // A mapping the program does not know folds ASCII letters only.
  for (const char* name : {"rfc8265", "rfc7613", "rfc3454", "ru_RU.cp1251"}) {
    EXPECT_FALSE(IrcSameName("Zolva[", "Zolva{", ParseCaseMapping(name))) << name;
    EXPECT_TRUE(IrcSameName("Zolva[", "zOLVA[", ParseCaseMapping(name))) << name;
  }
  EXPECT_EQ(ParseCaseMapping("rfc1459"), IrcCaseMapping::kRfc1459);
  EXPECT_TRUE(IsIrcNick("[bob]_2"));
  EXPECT_TRUE(IsIrcNick(std::string(40, 'z')));
  EXPECT_FALSE(IsIrcNick("2bob"));
  EXPECT_FALSE(IsIrcNick("bo b"));
}

TEST(IrcMessage, ConfirmedNickIsAnyWordThatNamesAUser) {
  struct Case {
    std::string nick;
    bool ok;
  };
  const Case kCases[] = {
      {std::string(60, 'z'), true},
      {"Zedmusic_", true},
      {"DJ_Zed", true},
      {"[Zed]|9", true},
      {"2bob", true},
      {"Z\xc3\xa9"
       "d",
       true},
      {"", false},
      {"bo b", false},
      {"a!b", false},
      {"a@b", false},
      {"a,b", false},
      {"*", false},
      {"#room", false},
      {":x", false},
      {"a\x1b"
       "]0",
       false},
  };
  for (const Case& c : kCases) EXPECT_EQ(IsConfirmedNick(c.nick), c.ok) << c.nick;
}

TEST(IrcAddress, ParsesAndRefuses) {
  struct Case {
    const char* url;
    bool ok;
    bool tls;
    const char* host;
    int port;
    const char* channel;
  };
  static constexpr Case kCases[] = {
      {"irc://example.org/room", true, false, "example.org", 6667, "#room"},
      {"ircs://example.org/room", true, true, "example.org", 6697, "#room"},
      {"irc://127.0.0.1:7000/%23room", true, false, "127.0.0.1", 7000, "#room"},
      {"irc://[::1]:7000/#r", true, false, "::1", 7000, "#r"},
      {"http://example.org/room", false, false, "", 0, ""},
      {"irc://example.org", false, false, "", 0, ""},
      {"irc://example.org:0/room", false, false, "", 0, ""},
      {"irc://example.org:99999/room", false, false, "", 0, ""},
      {"irc://example.org:66x/room", false, false, "", 0, ""},
      {"irc://:6667/room", false, false, "", 0, ""},
      {"irc://h/a,b", false, false, "", 0, ""},
      {"irc://h/a b", false, false, "", 0, ""},
  };
  for (const Case& c : kCases) {
    std::string problem;
    const auto address = ParseIrcUrl(c.url, problem);
    ASSERT_EQ(address.has_value(), c.ok) << c.url;
    if (!c.ok) {
      EXPECT_FALSE(problem.empty());
      continue;
    }
    EXPECT_EQ(address->tls, c.tls);
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
    EXPECT_EQ(address->channel, c.channel);
  }
  const std::string hex(64, 'a');
  EXPECT_TRUE(ParseFingerprint(hex));
  std::string colons;
  for (int i = 0; i < 32; ++i) colons += (i ? ":" : "") + std::string("AB");
  EXPECT_TRUE(ParseFingerprint(colons));
  EXPECT_FALSE(ParseFingerprint(hex.substr(2)));
  EXPECT_FALSE(ParseFingerprint(hex.substr(1) + "g"));
}

TEST(IrcTime, ParsesServerTime) {
  EXPECT_EQ(ParseIrcTime("1970-01-01T00:00:01.500Z").value_or(-1), 1500);
  EXPECT_EQ(ParseIrcTime("2000-03-01T00:00:00Z").value_or(-1), 951868800000);
  EXPECT_FALSE(ParseIrcTime("2000-13-01T00:00:00Z"));
  EXPECT_FALSE(ParseIrcTime("yesterday"));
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
  EXPECT_EQ(IrcColourRgb(NearestIrcColour(0x7F0000)), 0x7F0000u);
}

}  // namespace
}  // namespace zolva
