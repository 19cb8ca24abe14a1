// The IRC link's own pieces: the message parser, names, and the text between
// the room and the wire.
#include "chatroom/irc/irc_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "chatroom/irc/irc_message.h"
#include "chatroom/screen_name.h"
#include "styling/fade.h"

namespace zolva {
namespace {

// The command comes back in capitals whatever its case on the wire, and the colon that opens the
// last parameter is dropped, so the second parameter keeps its space: ".play 3".
TEST(IrcMessage, ParsesTagsSourceCommandAndParams) {
  const auto m = ParseIrcMessage(
      "@time=2024-05-01T12:00:00.000Z;+x=a\\sb\\:c\\\\;batch :nick!u@h privmsg #room :.play 3");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->command, "PRIVMSG");
  EXPECT_EQ(m->SourceNick(), "nick");
  ASSERT_EQ(m->params.size(), 2u);
  EXPECT_EQ(m->params[1], ".play 3");
  EXPECT_EQ(m->Tag("+x").value_or("?"), "a b;c\\");
  // A tag without "=" is present with an empty value, which callers can tell from a tag that was
  // not sent.
  EXPECT_EQ(m->Tag("batch").value_or("?"), "");
  EXPECT_FALSE(m->Tag("msgid"));
}

TEST(IrcMessage, RefusesMalformedLines) {
  // Strings, not char pointers, because one line holds a NUL: its explicit length of 15 keeps the
  // "y" behind it, where a pointer would end at "x" and look well formed. The last three go past
  // limits: sixteen parameters, a 600-character text and a 9000-character tag.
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

TEST(IrcText, ReadsUtf8ElseWindows1252) {
  EXPECT_EQ(DecodeIrcBytes("caf\xc3\xa9"), u"caf\u00e9");
  // The lone 0xE9 is not valid UTF-8, so the whole line is read as Windows-1252, where 0x80 is the
  // euro sign.
  EXPECT_EQ(DecodeIrcBytes("caf\xe9 \x80"), u"caf\u00e9 \u20ac");
  EXPECT_FALSE(IsUtf8("\xc0\xaf"));          // overlong
  EXPECT_FALSE(IsUtf8("\xed\xa0\x80"));      // surrogate
  EXPECT_FALSE(IsUtf8("\xf4\x90\x80\x80"));  // past U+10FFFF
}

TEST(IrcText, FormattingCodesBecomeColoursNeverMarkupOrBreaks) {
  // The literals are split because a hex escape takes in every hex digit after it. Colour 04 is
  // red and its background 01 is dropped, \x0f returns to the default, bold vanishes, the tab
  // becomes a space and "<b>" stays plain text.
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
  // Bright blue and black in the band that reads on dark and light: the
  // lightest of the readable blues, the dark grey.
  EXPECT_EQ(texts[0],
            "\x03"
            "61ab\x03"
            "93\x02\x02"
            "1,2\x0f");
  // Readable colours: a run per colour, not per palette entry.
  EXPECT_EQ(IrcTextsFromMarkup(u"<Font Color=#0000FF>a<Font Color=#0000fe>b<Font Color=#000000>1,2",
                               IrcColours::kHex, 400)[0],
            "\x04"
            "8686FFa\x04"
            "8585FFb\x04"
            "5C5C5C\x02\x02"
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
        EXPECT_EQ(styled.colours.front(),
                  ReadableIrcRgb(styled.text.front() == u'\u00e9' ? 0xFF0000u : 0x0000FFu))
            << "the readable colour comes through";
      }
    }
    EXPECT_EQ(shown, 300u) << "nothing lost or doubled at the cuts";
  }
}

// The colours sent to IRC, each as its RGB: the palette codes' colours and
// the hex codes' own.
std::vector<Colour> SentColours(const std::string& text) {
  std::vector<Colour> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x03' && i + 2 < text.size() && std::isdigit(text[i + 1]) &&
        std::isdigit(text[i + 2])) {
      out.push_back(IrcColourRgb((text[i + 1] - '0') * 10 + (text[i + 2] - '0')));
    } else if (text[i] == '\x04' && i + 6 < text.size()) {
      out.push_back(static_cast<Colour>(std::stoul(text.substr(i + 1, 6), nullptr, 16)));
    }
  }
  return out;
}

// Every colour the program sends reads on black and on white, and a fade
// keeps its shape: lighter at the ends than in the middle, one code a run.
TEST(IrcText, EveryColourSentReadsOnDarkAndLight) {
  std::vector<Text> markups = {AdvertLink()};
  for (std::size_t length = 1; length <= 90; ++length)
    markups.push_back(FadeMarkup(Text(length, u'x')));
  for (const IrcColours colours : {IrcColours::kCodes, IrcColours::kHex}) {
    std::set<Colour> used;
    std::set<int> codes;
    for (const Text& markup : markups) {
      for (const std::string& text : IrcTextsFromMarkup(markup, colours, 400)) {
        const std::vector<Colour> sent = SentColours(text);
        used.insert(sent.begin(), sent.end());
        for (std::size_t i = 0; i + 2 < text.size(); ++i) {
          if (colours == IrcColours::kCodes && text[i] == '\x03' && std::isdigit(text[i + 1])) {
            codes.insert((text[i + 1] - '0') * 10 + (text[i + 2] - '0'));
          }
        }
        for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_NE(sent[i], sent[i - 1]) << "a run";
      }
    }
    for (const Colour c : used) {
      EXPECT_GE(ContrastRatio(c, 0x000000), kMinIrcContrast) << std::hex << c;
      EXPECT_GE(ContrastRatio(c, 0xFFFFFF), kMinIrcContrast) << std::hex << c;
    }
    for (const int code : codes) {
      const Colour shown = IrcColourOnTerminals(code);
      EXPECT_GE(ContrastRatio(shown, 0x000000), kMinIrcContrast) << code;
      EXPECT_GE(ContrastRatio(shown, 0xFFFFFF), kMinIrcContrast) << code;
    }
    const std::vector<Colour> fade =
        SentColours(IrcTextsFromMarkup(FadeMarkup(Text(40, u'x')), colours, 400)[0]);
    ASSERT_GE(fade.size(), 3u);
    EXPECT_GT(RelativeLuminance(fade.front()), RelativeLuminance(fade[fade.size() / 2]));
    EXPECT_GT(RelativeLuminance(fade.back()), RelativeLuminance(fade[fade.size() / 2]));
    double least_black = 21, least_white = 21;
    for (const Colour c : used) {
      least_black = std::min(least_black, ContrastRatio(c, 0x000000));
      least_white = std::min(least_white, ContrastRatio(c, 0xFFFFFF));
    }
    std::printf("%s: %zu colours, least contrast %.2f:1 on black, %.2f:1 on white\n",
                colours == IrcColours::kHex ? "hex" : "palette", used.size(), least_black,
                least_white);
  }
  // Any colour at all, not only the fade's, is moved into the band.
  for (Colour c = 0; c <= 0xFFFFFF; c += 0x050709) {
    const Colour readable = ReadableIrcRgb(c);
    ASSERT_GE(ContrastRatio(readable, 0x000000), kMinIrcContrast) << std::hex << c;
    ASSERT_GE(ContrastRatio(readable, 0xFFFFFF), kMinIrcContrast) << std::hex << c;
  }
}

// The palette fade keeps its shape in few colours: at least four readable
// ones, each a run of its own along the line, lightest at the ends, the same
// steps back up after the dark middle.
TEST(IrcText, PaletteFadeKeepsItsSteps) {
  for (const std::size_t length : {8u, 13u, 40u, 41u, 90u}) {
    const std::vector<std::string> texts =
        IrcTextsFromMarkup(FadeMarkup(Text(length, u'x')), IrcColours::kCodes, 2000);
    ASSERT_EQ(texts.size(), 1u);
    // The palette code of every character, in order.
    std::vector<int> codes;
    int current = -1;
    for (std::size_t i = 0; i < texts[0].size(); ++i) {
      if (texts[0][i] == '\x03' && i + 2 < texts[0].size() && std::isdigit(texts[0][i + 1])) {
        current = (texts[0][i + 1] - '0') * 10 + (texts[0][i + 2] - '0');
        i += 2;
      } else if (texts[0][i] == 'x') {
        codes.push_back(current);
      }
    }
    ASSERT_EQ(codes.size(), length);
    const std::set<int> distinct(codes.begin(), codes.end());
    EXPECT_GE(distinct.size(), 4u) << length;
    // Each step is a run of its own: the codes change at most 2 * distinct
    // - 2 times (down to the middle and back up), and no run is a lone
    // character in a longer line.
    std::vector<std::size_t> runs{1};
    for (std::size_t i = 1; i < codes.size(); ++i) {
      if (codes[i] == codes[i - 1]) {
        ++runs.back();
      } else {
        runs.push_back(1);
      }
    }
    EXPECT_LE(runs.size(), 2 * distinct.size() - 1) << length;
    if (length >= 40) {
      EXPECT_GE(*std::min_element(runs.begin(), runs.end()), length / 10) << length;
    }
    for (const int end : {codes.front(), codes.back()}) {
      EXPECT_GT(RelativeLuminance(IrcColourRgb(end)),
                RelativeLuminance(IrcColourRgb(codes[length / 2])))
          << length;
    }
    for (const int code : distinct) {
      for (const Colour shown : {IrcColourRgb(code), IrcColourOnTerminals(code)}) {
        EXPECT_GE(ContrastRatio(shown, 0x000000), kMinIrcContrast) << code;
        EXPECT_GE(ContrastRatio(shown, 0xFFFFFF), kMinIrcContrast) << code;
      }
    }
    if (length == 40) {
      for (const int code : distinct) {
        std::printf("palette fade: %d #%06X (terminals #%06X): %.2f:1 on black, %.2f:1 on white\n",
                    code, IrcColourRgb(code), IrcColourOnTerminals(code),
                    ContrastRatio(IrcColourRgb(code), 0x000000),
                    ContrastRatio(IrcColourRgb(code), 0xFFFFFF));
      }
    }
  }
}

TEST(IrcText, PeersTextForTheTerminalHoldsNoControls) {
  const struct {
    std::string bytes;
    std::string shown;
  } kCases[] = {
      {"plain \xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd \xf0\x9f\x98\x80",
       "plain \xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd \xf0\x9f\x98\x80"},
      {"\x1b]0;owned\x07x", " ]0;owned x"},  // a title change loses its ESC and BEL
      {"\x1b[2J\x7f", " [2J "},              // CSI, DEL
      {"\xc2\x9d"
       "0;T\xc2\x9c",
       " 0;T "},  // C1 OSC and ST
      {"\xc2\x9b"
       "31m",
       " 31m"},  // C1 CSI
      {"a\xe2\x80\xae"
       "b\xe2\x81\xa6"
       "c\xe2\x80\x8b",
       "a b c "},                            // RLO, LRI, zero-width space
      {"\xef\xbb\xbf\xe2\x80\xa8x", "  x"},  // BOM, line separator
      {"\x9b"
       "31m",
       "\xe2\x80\xba"
       "31m"},  // not UTF-8: Windows-1252, re-encoded
  };
  for (const auto& c : kCases) EXPECT_EQ(IrcTextForTerminal(c.bytes), c.shown) << c.bytes;
  EXPECT_EQ(IrcTextForTerminal("ab\xd0\x98", 3), "ab") << "cut at a character";
}

// What reorders or hides a terminal's text is a space in a peer's line as
// the room shows it, and no part of a nick the room speaks under.
TEST(IrcText, PeersLinesAndNicksHoldNoReorderingCharacters) {
  for (const char16_t c : {u'\u202E', u'\u202A', u'\u200B', u'\u200F', u'\u2066', u'\u2069',
                           u'\u061C', u'\uFEFF', u'\u2060', u'\u2028', u'\u0085', u'\u009B'}) {
    SCOPED_TRACE(static_cast<int>(c));
    const Text line = Text(u"a") + c + u"b";
    EXPECT_EQ(IrcFormattedText(line).text, u"a b");
    EXPECT_FALSE(IsSpeakerName(RoomTextForm::kIrcNicks, Text(u"Zed") + c));
    // Refused or not, a refusal never shows the character itself.
    if (const Result<void> problem = ScreenNameProblem(ToUtf8(line)); !problem) {
      EXPECT_EQ(problem.reason().find(ToUtf8(Text(1, c))), std::string::npos);
    }
  }
  EXPECT_EQ(IrcFormattedText(u"\u05D0\u00E9\U0001F600").text, u"\u05D0\u00E9\U0001F600")
      << "letters of any script stay";
  EXPECT_TRUE(IsSpeakerName(RoomTextForm::kIrcNicks, u"\u05D0zed"));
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
