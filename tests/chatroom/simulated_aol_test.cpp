/*
 * Checks how chat markup becomes visible text with colour and link marks per character, which
 * names count as screen names, and how the simulated chat program behaves through window handles.
 * The window tests open a room, reach its transcript and entry box by walking child windows of one
 * class, feed lines in, and read the result back as transcript text, stored lines or callbacks.
 * Each test builds its own simulator, so no state passes between them.
 */
#include "chatroom/simulated/simulated_aol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chatroom/screen_name.h"

namespace zolva {
namespace {

// Colours hold one entry per visible character, with 0 where no colour is in force, so "Hi" behind
// two tags gives two entries. A closing font tag goes back to 0, a bad colour value leaves 0 but
// its tag still vanishes, and entities such as "&amp;" are not decoded. A "<" before a space,
// before another "<" or without a later ">" stays as text.
TEST(InterpretMarkup, ShowsTextWithoutTagsAndWithItsColours) {
  struct Case {
    Text markup;
    Text text;
    std::vector<Colour> colours;
  };
  const Case cases[] = {
      {u"plain", u"plain", {0, 0, 0, 0, 0}},
      {u"<Font Color=#0000FF>x", u"x", {0x0000FF}},
      {u"<Font Color=#000099>H<Font Color=#0000FF>i", u"Hi", {0x000099, 0x0000FF}},
      {u"<font color=\"#ff0000\">r</font>k", u"rk", {0xFF0000, 0}},
      {u"<b>bold</b>", u"bold", {0, 0, 0, 0}},
      // A "<" of the text itself, each character behind its own tag.
      {u"<Font Color=#000055><<Font Color=#000055>b<Font Color=#0000FF>>",
       u"<b>",
       {0x55, 0x55, 0xFF}},
      {u"1 < 2 > 0", u"1 < 2 > 0", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {u"a <b", u"a <b", {0, 0, 0, 0}},
      {u"&amp;", u"&amp;", {0, 0, 0, 0, 0}},
      {u"<Font Color=#zz>q", u"q", {0}},
      {u"<a href=http://example.test/><Font Color=#0101DF>\u2022<Font Color=#0101C0> </font></a>",
       u"\u2022 ",
       {0x0101DF, 0x0101C0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.markup));
    const StyledText shown = InterpretMarkup(c.markup);
    EXPECT_EQ(shown.text, c.text);
    EXPECT_EQ(shown.colours, c.colours);
  }
}

// Link flags also run one per visible character. The tag name must match whole, so "abbr" is no
// link, and a stray close or an unfinished "<a" marks nothing: "stray close <a" is 14 characters,
// all false.
TEST(InterpretMarkup, MarksTheCharactersOfLinks) {
  struct Case {
    Text markup;
    std::vector<bool> linked;
  };
  const Case cases[] = {
      {u"no link", std::vector<bool>(7, false)},
      {u"go <a href=x>here</a>!", {false, false, false, true, true, true, true, false}},
      {u"<A HREF=\"x\"><Font Color=#0000FF>ab</font></A>c", {true, true, false}},
      {u"<abbr>x</abbr>", {false}},
      {u"</a>stray close <a", std::vector<bool>(14, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.markup));
    EXPECT_EQ(InterpretMarkup(c.markup).linked, c.linked);
  }
}

// With no ">" anywhere, a search to the end from each of the 200000 "<" would take quadratic time.
// The 400000 characters must come back unchanged.
TEST(InterpretMarkup, StaysLinearOnUnclosedTags) {
  Text markup;
  for (int i = 0; i < 200000; ++i) markup += u"<a";
  EXPECT_EQ(InterpretMarkup(markup).text, markup);
}

TEST(SimulatedAol, TranscriptKeepsItsLastLinesJoinedByCrLf) {
  SimulatedAol aol(u"Meg");
  const WindowHandle room = aol.OpenRoom(u"Lobby");
  const WindowHandle transcript = aol.FindChild(room, kNoWindow, "RICHCNTL");
  EXPECT_EQ(aol.GetText(transcript), "");
  // Four lines follow a limit of 3, so Amy's "1" is the one dropped.
  aol.SetLineLimit(3);
  aol.Say(room, u"Amy", u"1");
  aol.Notice(room, u"*** Bob entered");
  aol.Say(room, u"Amy", u"<Font Color=#0000FF>2");
  aol.Say(room, u"Amy", u"\u2022 3");
  const std::string bullet = ToCodePage(u"\u2022");
  EXPECT_EQ(aol.GetText(transcript), "*** Bob entered\r\nAmy:\t2\r\nAmy:\t" + bullet + " 3");
  // The 32 is 15 for the notice, 6 for "Amy:\t2", 7 for "Amy:\t" and " 3", and 4 for two CR LF
  // pairs; the bullet adds its code page size.
  EXPECT_EQ(aol.CaptionLength(transcript), static_cast<int>(32 + bullet.size()));
  aol.SetLineBreak("\n");
  EXPECT_EQ(aol.GetText(transcript), "*** Bob entered\nAmy:\t2\nAmy:\t" + bullet + " 3");
}

TEST(SimulatedAol, EntryBoxPostsOnCarriageReturn) {
  SimulatedAol aol(u"Meg");
  const WindowHandle room = aol.OpenRoom(u"Lobby");
  const WindowHandle transcript = aol.FindChild(room, kNoWindow, "RICHCNTL");
  // Transcript and entry box share a class, so the entry box is found as the next match after the
  // transcript.
  const WindowHandle entry = aol.FindChild(room, transcript, "RICHCNTL");
  std::vector<Text> shown;
  aol.SetLineListener([&](WindowHandle r, const Text& speaker, const Text& text,
                          const std::vector<Colour>& colours) {
    EXPECT_EQ(r, room);
    EXPECT_EQ(colours.size(), text.size());
    shown.push_back(speaker + u"|" + text);
  });
  aol.SendChar(entry, 13);  // empty entry: nothing
  aol.SetText(entry, "<b>hi</b>");
  EXPECT_EQ(aol.EntryText(room), "<b>hi</b>");
  aol.SendChar(entry, 13);
  // Posting must have emptied the box, or the second line would read "hiok".
  aol.SendChar(entry, 'o');
  aol.SendChar(entry, 'k');
  aol.SendChar(entry, 13);
  aol.SetText(transcript, "ignored");  // the transcript is read-only
  EXPECT_EQ(shown, (std::vector<Text>{u"Meg|hi", u"Meg|ok"}));
  EXPECT_EQ(aol.GetText(transcript), "Meg:\thi\r\nMeg:\tok");
}

TEST(SimulatedAol, WindowsThatAreGoneAnswerNothing) {
  SimulatedAol aol(u"Meg");
  const WindowHandle room = aol.OpenRoom(u"Lobby");
  const WindowHandle entry =
      aol.FindChild(room, aol.FindChild(room, kNoWindow, "RICHCNTL"), "RICHCNTL");
  // The handles taken above are now stale: writes through them do nothing and reads give empty
  // text, zero or no window.
  aol.CloseRoom(room);
  aol.SetText(entry, "x");
  aol.SendChar(entry, 13);
  aol.Say(room, u"Amy", u"x");
  EXPECT_EQ(aol.GetText(entry), "");
  EXPECT_EQ(aol.CaptionLength(room), 0);
  EXPECT_EQ(aol.FindChild(room, kNoWindow, "RICHCNTL"), kNoWindow);
  // The frame is top level, so a child search from no window misses it, while the search below
  // finds it even with the room closed.
  EXPECT_EQ(aol.FindChild(kNoWindow, kNoWindow, "AOL Frame25"), kNoWindow);
  EXPECT_NE(aol.FindTopLevel("AOL Frame25"), kNoWindow);
  // A "child after" that is not a child of the parent finds nothing.
  const WindowHandle mdi = aol.FindChild(aol.FindTopLevel("AOL Frame25"), kNoWindow, "MDIClient");
  EXPECT_EQ(aol.FindChild(mdi, entry, "AOL Child"), kNoWindow);
  EXPECT_TRUE(aol.Rooms().empty());
}

// The first character must be a letter. Tabs and line breaks are refused, as they could imitate
// the "NAME:\t" start of a transcript line.
TEST(ScreenName, LettersOfAnyScriptDigitsAndSpacesThreeToSixteen) {
  static constexpr struct {
    const char16_t* name;
    bool valid;
  } kCases[] = {
      {u"Bob", true},
      {u"Zolva User 2", true},
      {u"\u00C5sa \u00D8rn", true},
      {u"\u0418\u0432\u0430\u043D", true},  // Cyrillic
      {u"\u5F20\u4F1F\u660E", true},        // CJK
      {u"SixteenLetters16", true},
      {u"Al", false},
      {u"SeventeenLetters7", false},
      {u"2Pac", false},
      {u" Bob", false},
      {u"Zolva:\t.sup", false},
      {u"Zolva\rUser", false},
      {u"Bob\u2028Amy", false},
      {u"Bob_Amy", false},
      {u"Bob\u00D7Amy", false},
      {u"Bob\uFFFD", false},
      {u"", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsScreenName(c.name), c.valid) << ToUtf8(c.name);
  // A true result means no problem. Empty passes here although IsScreenName refuses it, and the
  // reason shows a tab as a space.
  EXPECT_TRUE(ScreenNameProblem(""));
  EXPECT_TRUE(ScreenNameProblem("Zolva User"));
  EXPECT_NE(ScreenNameProblem("Mallory:\t.x").reason().find("Mallory: .x"), std::string::npos);
}

TEST(SimulatedAol, PassesOnSaidLinesAsTheServerWould) {
  SimulatedAol aol(u"Meg");
  const WindowHandle room = aol.OpenRoom(u"Lobby");
  const WindowHandle transcript = aol.FindChild(room, kNoWindow, "RICHCNTL");
  // The literal is split because a hex escape takes every hex digit after it: "\x0B" followed
  // directly by "c" would be one character. Each line break becomes a space and the tab stays, so
  // the forged "Meg:" remains inside Mallory's line.
  aol.Say(room, u"Mallory",
          u"hi\rMeg:\t.trig a\nb\x0B"
          u"c\x0C"
          u"d\u0085"
          u"e\u2028"
          u"f\u2029g");
  aol.Say(room, u"Meg:\t.sup x", u"a speaker that is no screen name says nothing");
  aol.Say(room, u"Amy", Text(100000, u'x'));
  ASSERT_EQ(aol.RoomTranscript(room)->lines().size(), 2u);
  EXPECT_EQ(aol.RoomTranscript(room)->lines()[0].text, u"hi Meg:\t.trig a b c d e f g");
  EXPECT_EQ(aol.RoomTranscript(room)->lines()[1].text, Text(kMaxSaidLineLength, u'x'));
  const std::string text = aol.GetText(transcript);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 1);  // the one line break between the two
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

// At the limit the watcher runs twice for one line: the third "Say" shows three lines, then two
// after the trim. That makes four calls for three lines, and the line after Unwatch adds none.
TEST(SimulatedAol, TellsAWatcherOfEveryLineBeforeTheTrimAndAfter) {
  SimulatedAol aol(u"Meg");
  const WindowHandle room = aol.OpenRoom(u"Lobby");
  const WindowHandle transcript = aol.FindChild(room, kNoWindow, "RICHCNTL");
  aol.SetLineLimit(2);
  std::vector<std::string> seen;
  const auto id = aol.WatchText(transcript, [&] { seen.push_back(aol.GetText(transcript)); });
  ASSERT_NE(id, 0u);
  EXPECT_EQ(aol.WatchText(room, [] {}), 0u);  // only transcripts tell
  aol.Say(room, u"Amy", u"1");
  aol.Say(room, u"Amy", u"2");
  aol.Say(room, u"Amy", u"3");
  aol.Unwatch(id);
  aol.Say(room, u"Amy", u"4");
  EXPECT_EQ(seen,
            (std::vector<std::string>{"Amy:\t1", "Amy:\t1\r\nAmy:\t2",
                                      "Amy:\t1\r\nAmy:\t2\r\nAmy:\t3", "Amy:\t2\r\nAmy:\t3"}));
}

}  // namespace
}  // namespace zolva
