/*
 * Checks how ChatRoomDriver finds a chat room, reads the user's screen name and sends a line, with
 * SimulatedAol in place of the real client. The driver works on the simulated client directly, or
 * through ForwardingWindows where a test needs the bytes that were set or a room that closes
 * halfway through a send. What was sent is then seen from the other side: by the line listener, in
 * the room's transcript or in the entry box.
 */
#include "chatroom/chat_room.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "chatroom/forwarding_windows.h"
#include "chatroom/simulated/simulated_aol.h"

namespace zolva {
namespace {

struct Posted {
  WindowHandle room;
  Text speaker;
  Text text;
};

// The walk over client trees: which window FindChatRoom finds, which room (if
// any) a ChatSend lands in, and what OwnScreenName reads.
struct WalkCase {
  const char* name;
  // Builds the tree; returns {the room FindChatRoom must find, the room the
  // line must land in}.
  std::function<std::pair<WindowHandle, WindowHandle>(SimulatedAol&)> build;
  // What OwnScreenName must give; empty where the client or its welcome window is gone.
  Text screen_name;
};

TEST(ChatRoomDriver, WalksTheClientTree) {
  const std::vector<WalkCase> cases = {
      {"no client frame",
       [](SimulatedAol& aol) {
         // The room is opened first, so that nothing is found for want of the client and not for
         // want of a room.
         aol.OpenRoom(u"Lobby");
         aol.CloseClient();
         return std::pair{kNoWindow, kNoWindow};
       },
       u""},
      {"no room open",
       [](SimulatedAol&) {
         return std::pair{kNoWindow, kNoWindow};
       },
       u"Bob"},
      {"one room",
       [](SimulatedAol& aol) {
         const WindowHandle room = aol.OpenRoom(u"Lobby");
         return std::pair{room, room};
       },
       u"Bob"},
      {"two rooms: the one on top",
       [](SimulatedAol& aol) {
         aol.OpenRoom(u"Lobby");
         const WindowHandle top = aol.OpenRoom(u"Music");
         return std::pair{top, top};
       },
       u"Bob"},
      {"two rooms, the older brought to top",
       [](SimulatedAol& aol) {
         const WindowHandle lobby = aol.OpenRoom(u"Lobby");
         aol.OpenRoom(u"Music");
         aol.BringToTop(lobby);
         return std::pair{lobby, lobby};
       },
       u"Bob"},
      {"a document lacking _AOL_Static is passed over",
       [](SimulatedAol& aol) {
         const WindowHandle room = aol.OpenRoom(u"Lobby");
         // This lies above the room and has both RICHCNTLs, so only the missing _AOL_Static can
         // rule it out.
         aol.AddDocument(u"Mail", {"RICHCNTL", "RICHCNTL", "_AOL_Listbox", "_AOL_Icon"});
         return std::pair{room, room};
       },
       u"Bob"},
      {"a room with a single RICHCNTL gets nothing",
       [](SimulatedAol& aol) {
         aol.OpenRoom(u"Lobby");
         // One RICHCNTL is enough for FindChatRoom but not for ChatSend. The line must be dropped
         // and not go to the Lobby underneath, which is why the two expected windows differ.
         const WindowHandle odd =
             aol.AddDocument(u"Odd", {"_AOL_Static", "RICHCNTL", "_AOL_Listbox", "_AOL_Icon"});
         return std::pair{odd, kNoWindow};
       },
       u"Bob"},
      {"no welcome window",
       [](SimulatedAol& aol) {
         aol.RemoveWelcome();
         const WindowHandle room = aol.OpenRoom(u"Lobby");
         return std::pair{room, room};
       },
       u""},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedAol aol(u"Bob");
    std::vector<Posted> posted;
    const auto [room, receiver] = c.build(aol);
    aol.SetLineListener(
        [&](WindowHandle r, const Text& speaker, const Text& text, const std::vector<Colour>&) {
          posted.push_back({r, speaker, text});
        });
    ChatRoomDriver driver(aol);
    EXPECT_EQ(driver.FindChatRoom(), room);
    EXPECT_EQ(driver.OwnScreenName(), c.screen_name);
    driver.ChatSend(u"hello");
    if (receiver == kNoWindow) {
      EXPECT_TRUE(posted.empty());
    } else {
      ASSERT_EQ(posted.size(), 1u);
      EXPECT_EQ(posted[0].room, receiver);
      // The speaker is the name the simulated client was made with, so it is Bob even in the case
      // without a welcome window, where OwnScreenName reads nothing.
      EXPECT_EQ(posted[0].speaker, u"Bob");
      EXPECT_EQ(posted[0].text, u"hello");
      // An empty entry box shows that the line was sent and did not just stay there as typed.
      EXPECT_EQ(aol.EntryText(receiver), "");
    }
    // A room that was not meant to get the line must have nothing in its first RICHCNTL. With no
    // receiver this covers the rooms that were passed over too.
    for (WindowHandle other : aol.Rooms()) {
      if (other != receiver) {
        EXPECT_EQ(aol.GetText(aol.FindChild(other, kNoWindow, "RICHCNTL")), "");
      }
    }
  }
}

TEST(ChatRoomDriver, ReadsTheScreenNameFromTheWelcomeCaption) {
  struct Case {
    Text caption;
    Text screen_name;
  };
  // The caption must start with exactly "Welcome, ", and the name runs from there to the first
  // "!". Nothing is trimmed: in "Welcome,  Bob Two !" the prefix takes one of the two spaces, and
  // the name keeps the other and the one at its end.
  const Case cases[] = {
      {u"Welcome, Bob!", u"Bob"},
      {u"Welcome, Bob! Hi!", u"Bob"},
      {u"Welcome, !", u""},
      {u"Welcome, ", u""},
      {u"welcome, Bob!", u""},
      {u"Hello Welcome, Bob!", u""},
      {u"Welcome, Bob", u"Bob"},  // no "!": the rest of the caption
      {u"Welcome,  Bob Two !", u" Bob Two "},
      {u"Welcome, J\u00f6rg \u2022!", u"J\u00f6rg \u2022"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.caption));
    SimulatedAol aol(u"Bob");
    aol.SetCaption(aol.welcome_window(), c.caption);
    aol.OpenRoom(u"Lobby");  // on top: the walk passes over it
    EXPECT_EQ(ChatRoomDriver(aol).OwnScreenName(), c.screen_name);
  }
}

TEST(ChatRoomDriver, TakesTheFirstWelcomeCaptionInStackingOrder) {
  SimulatedAol aol(u"Bob");
  // A new document goes on top, so its caption is met before the client's own welcome window until
  // that one is raised.
  aol.AddDocument(u"Welcome, Amy!", {});
  EXPECT_EQ(ChatRoomDriver(aol).OwnScreenName(), u"Amy");
  aol.BringToTop(aol.welcome_window());
  EXPECT_EQ(ChatRoomDriver(aol).OwnScreenName(), u"Bob");
}

TEST(ChatRoomDriver, WindowCaptionConvertsFromTheCodePage) {
  SimulatedAol aol(u"Bob");
  ChatRoomDriver driver(aol);
  const WindowHandle room = aol.OpenRoom(u"Caf\u00e9 \u2022 \u00b7");
  EXPECT_EQ(driver.WindowCaption(room), u"Caf\u00e9 \u2022 \u00b7");
  // No window, a child icon and a room that has closed since all give an empty caption and not an
  // error.
  EXPECT_EQ(driver.WindowCaption(kNoWindow), u"");
  EXPECT_EQ(driver.WindowCaption(aol.FindChild(room, kNoWindow, "_AOL_Icon")), u"");
  aol.CloseRoom(room);
  EXPECT_EQ(driver.WindowCaption(room), u"");
}

TEST(ChatRoomDriver, SendsTheTextUnchangedInTheCodePage) {
  SimulatedAol aol(u"Bob");
  const WindowHandle room = aol.OpenRoom(u"Lobby");
  ForwardingWindows windows(aol);
  ChatRoomDriver driver(windows);
  // The driver must pass the tag on as typed. It is the client that takes it out of the shown text
  // and turns it into the colour of the "x", as the transcript checks below show.
  driver.ChatSend(u"\u2022 Zolva \u00b7 <Font Color=#0000FF>x");
  ASSERT_EQ(windows.texts_set.size(), 1u);
  // Windows-1252 bytes (95 and B7) on Windows, UTF-8 on Linux.
  EXPECT_EQ(windows.texts_set[0],
            ToCodePage(u"\u2022") + " Zolva " + ToCodePage(u"\u00b7") + " <Font Color=#0000FF>x");
  const Transcript::Line& line = aol.RoomTranscript(room)->lines().back();
  EXPECT_EQ(line.text, u"\u2022 Zolva \u00b7 x");
  EXPECT_EQ(line.colours.back(), 0x0000FFu);
}

// The text may carry outside input (a file name): whatever would break the
// line, or is no character to type, reaches the entry box as a space.
TEST(ChatRoomDriver, SendsOneLineWithControlCharactersAsSpaces) {
  SimulatedAol aol(u"Bob");
  aol.OpenRoom(u"Lobby");
  ForwardingWindows windows(aol);
  ChatRoomDriver driver(windows);
  // A hex escape takes in as many hex digits as follow it, so the literal is broken after \x0B and
  // \x0C; otherwise the "c" and "d" would become part of the number. Each unwanted character gives
  // one space: "a\rBob:\t.x" arrives as "a Bob: .x" and cannot pass for a line said by Bob.
  driver.ChatSend(
      u"a\rBob:\t.x\nb\x0B"
      u"c\x0C"
      u"d\u0085"
      u"e\u2028"
      u"f\u2029g\x01h\x7F"
      u"i\x9F"
      u"j\u2022");
  ASSERT_EQ(windows.texts_set.size(), 1u);
  EXPECT_EQ(windows.texts_set[0], "a Bob: .x b c d e f g h i j" + ToCodePage(u"\u2022"));
  EXPECT_EQ(aol.RoomTranscript(aol.Rooms().front())->lines().size(), 1u);
}

TEST(ChatRoomDriver, AbsorbsARoomThatClosesBeforeTheMessage) {
  SimulatedAol aol(u"Bob");
  const WindowHandle room = aol.OpenRoom(u"Lobby");
  ForwardingWindows windows(aol);
  // The hook runs inside ChatSend, after the room was found and before its text is set.
  windows.before_set_text = [&] { aol.CloseRoom(room); };
  int posted = 0;
  aol.SetLineListener(
      [&](WindowHandle, const Text&, const Text&, const std::vector<Colour>&) { ++posted; });
  ChatRoomDriver driver(windows);
  driver.ChatSend(u"lost");
  EXPECT_EQ(posted, 0);
  EXPECT_EQ(driver.FindChatRoom(), kNoWindow);
  driver.ChatSend(u"nothing to send to");
  // The count is still 1: "lost" was recorded before it was forwarded to the closed room, and the
  // second send found no room and set no text.
  EXPECT_EQ(windows.texts_set.size(), 1u);
}

TEST(ChatRoomDriver, HandlesAHugeScreenName) {
  // 65,536 characters, which must come back whole and not cut at the size of some buffer.
  const Text name(64 * 1024, u'n');
  SimulatedAol aol(name);
  const WindowHandle room = aol.OpenRoom(u"Lobby");
  ChatRoomDriver driver(aol);
  EXPECT_EQ(driver.OwnScreenName(), name);
  // The server posts nothing for a name it does not allow.
  driver.ChatSend(u"hi");
  EXPECT_TRUE(aol.RoomTranscript(room)->lines().empty());
}

}  // namespace
}  // namespace zolva
