#include "styling/fade.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace zolva {
namespace {

// Keeps a copy of each text in call order, so a test can check the number of sends as well as
// their content.
class RecordingSender final : public ChatSender {
 public:
  void ChatSend(const Text& text) override { lines.push_back(text); }
  std::vector<Text> lines;
};

// The colour words of a markup, one per tag, in order.
std::vector<int> ColourWords(const Text& markup) {
  std::vector<int> words;
  const Text tag = u"<Font Color=#";
  for (std::size_t at = markup.find(tag); at != Text::npos; at = markup.find(tag, at + 1)) {
    // The tag is 13 characters long and the six after it are hex digits; std::stoi throws if none
    // follow.
    words.push_back(std::stoi(ToUtf8(markup.substr(at + tag.size(), 6)), nullptr, 16));
  }
  return words;
}

TEST(PadHex6, PadsToSixAndNeverCuts) {
  // Six digits are a minimum: 4096 is 0x1000 and gains two zeros, while 16777216 is 0x1000000 and
  // keeps all seven.
  const struct {
    std::uint32_t value;
    const char16_t* expected;
  } cases[] = {{0, u"000000"},           {255, u"0000FF"},       {4096, u"001000"},
               {16777215, u"FFFFFF"},    {16777216, u"1000000"}, {0xABCDE, u"0ABCDE"},
               {0xFFFFFFFF, u"FFFFFFFF"}};
  for (const auto& c : cases) EXPECT_EQ(PadHex6(c.value), c.expected) << c.value;
}

TEST(FadeMarkup, ExactMarkupOfShortTexts) {
  const struct {
    const char16_t* text;
    const char16_t* markup;
  } cases[] = {
      {u"", u""},
      {u"x", u"<Font Color=#0000FF>x"},
      {u"ab", u"<Font Color=#000000>a<Font Color=#0000FF>b"},
      {u"abc", u"<Font Color=#000055>a<Font Color=#000055>b<Font Color=#0000FF>c"},
      {u"abcd",
       u"<Font Color=#000080>a<Font Color=#000000>b<Font Color=#000080>c<Font Color=#0000FF>d"},
      {u"Hello",
       u"<Font Color=#000099>H<Font Color=#000033>e<Font Color=#000033>l<Font "
       u"Color=#000099>l<Font Color=#0000FF>o"},
      {u"<b>&",
       u"<Font Color=#000080><<Font Color=#000000>b<Font Color=#000080>><Font "
       u"Color=#0000FF>&"},
      // A character outside the Basic Multilingual Plane is one character,
      // both halves under one tag; a lone half is a character of its own.
      {u"a\U0001F600", u"<Font Color=#000000>a<Font Color=#0000FF>\U0001F600"},
      {u"\U0001F3B5\U0001F600", u"<Font Color=#000000>\U0001F3B5<Font Color=#0000FF>\U0001F600"},
      {u"\xD83Dx", u"<Font Color=#000000>\xD83D<Font Color=#0000FF>x"},
  };
  for (const auto& c : cases) EXPECT_EQ(FadeMarkup(c.text), c.markup) << ToUtf8(c.text);
}

TEST(FadeMarkup, ColourWordsOfLengthsOneToSix) {
  // For length 5 the half is 2.5, so position 1 gives 255 * 1.5 / 2.5 = 153 and position 2 gives
  // 51. For length 4 position 1 gives 127.5, expected as 128.
  const std::vector<std::vector<int>> expected = {{255},
                                                  {0, 255},
                                                  {85, 85, 255},
                                                  {128, 0, 128, 255},
                                                  {153, 51, 51, 153, 255},
                                                  {170, 85, 0, 85, 170, 255}};
  for (std::size_t length = 1; length <= expected.size(); ++length) {
    EXPECT_EQ(ColourWords(FadeMarkup(Text(length, u'a'))), expected[length - 1]) << length;
  }
}

TEST(FadeMarkup, FortyFourCharactersRoundTheRatioFirst) {
  const std::vector<int> words = ColourWords(FadeMarkup(Text(44, u'z')));
  ASSERT_EQ(words.size(), 44u);
  // Positions 11 and 33 both lie 11 from the middle, 22, so exact arithmetic gives 127.5 twice.
  // Expecting 127 and 128 ties the test to the order of the floating-point steps: an algebraically
  // equal formula can fail here.
  EXPECT_EQ(words[10], 127);  // 11th
  EXPECT_EQ(words[32], 128);  // 33rd
  EXPECT_EQ(words[21], 0);    // the middle of an even length
  EXPECT_EQ(words[43], 255);
}

TEST(FadeMarkup, EveryLengthKeepsTheShape) {
  // One tag per character, 21 characters per character, full blue at the end,
  // the bullet one character and copied unchanged.
  for (std::size_t length : {1u, 2u, 7u, 40u, 99u, 100u, 1000u}) {
    Text text(length, u'\u2022');
    const Text markup = FadeMarkup(text);
    ASSERT_EQ(markup.size(), 21 * length);
    const std::vector<int> words = ColourWords(markup);
    ASSERT_EQ(words.size(), length);
    EXPECT_EQ(words.back(), 255);
    EXPECT_EQ(markup.substr(markup.size() - 21), u"<Font Color=#0000FF>\u2022");
    for (int w : words) ASSERT_TRUE(w >= 0 && w <= 255);
  }
}

TEST(FadeMarkup, HugeTextIsLinearAndWhole) {
  Text text;
  // Cycling letters make a shifted character visible: index 49999 holds 'b' and the last one 'd'.
  for (int i = 0; i < 100000; ++i) text += static_cast<char16_t>(u'a' + i % 26);
  const Text markup = FadeMarkup(text);
  ASSERT_EQ(markup.size(), 2100000u);
  EXPECT_EQ(markup.substr(markup.size() - 21), Text(u"<Font Color=#0000FF>") + text.back());
  // Character 50,000 is the middle: black.
  EXPECT_EQ(markup.substr(49999 * 21, 21), Text(u"<Font Color=#000000>") + text[49999]);
}

TEST(FadeSend, SendsTheMarkupExactlyOnce) {
  RecordingSender sender;
  FadeSend(u"\u2022 Zolva", sender);
  FadeSend(u"", sender);
  ASSERT_EQ(sender.lines.size(), 2u);
  EXPECT_EQ(sender.lines[0], FadeMarkup(u"\u2022 Zolva"));
  EXPECT_EQ(sender.lines[1], u"") << "the empty text still sends one empty line";
}

TEST(AdvertLink, FixedMarkupAroundTheAddress) {
  const Text link = AdvertLink();
  const Text head = Text(u"<a href=") + kAdvertAddress + u">";
  ASSERT_EQ(link.substr(0, head.size()), head);
  EXPECT_TRUE(Text(kAdvertAddress).starts_with(u"http://"));
  EXPECT_TRUE(link.ends_with(u"\u2022</font></a>"));

  // Leaves off the final 4 characters, the closing a tag, so the body ends in the single closing
  // font tag that serves all the coloured characters.
  const Text body = link.substr(head.size(), link.size() - head.size() - 4);
  // Red and green are 01 throughout, while blue falls from DF to 01 at the eighth character and
  // climbs to FF. FadeMarkup, with 00 in both, could not supply these values.
  const struct {
    char16_t character;
    const char16_t* digits;
  } expected[] = {{u'\u2022', u"0101DF"}, {u' ', u"0101C0"}, {u'G', u"0101A0"},
                  {u'e', u"010180"},      {u't', u"010160"}, {u' ', u"010140"},
                  {u'i', u"010121"},      {u't', u"010101"}, {u' ', u"010125"},
                  {u'H', u"01014A"},      {u'e', u"01016E"}, {u'r', u"010192"},
                  {u'e', u"0101B6"},      {u' ', u"0101DB"}, {u'\u2022', u"0101FF"}};
  Text rebuilt;
  for (const auto& e : expected) {
    rebuilt += Text(u"<Font Color=#") + e.digits + u">" + e.character;
  }
  EXPECT_EQ(body, rebuilt + u"</font>");
}

}  // namespace
}  // namespace zolva
