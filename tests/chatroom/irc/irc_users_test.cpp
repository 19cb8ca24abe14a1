// The program as IRC users meet it, against real servers on 127.0.0.1: the
// nick the server confirmed, whatever its length or characters, is the
// user's everywhere; a stranger is never taken for the user.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "chatroom/irc/irc_servers.h"
#include "common/scratch_dir.h"

namespace zolva::testing {
namespace {

// Longer than the 30 characters many servers allow, within this one's 40.
constexpr char kLongNick[] = "ZUser_the_music_bot_of_our_room_xy";

IrcdOptions LongNicks() {
  IrcdOptions options;
  options.more = "<limits maxnick=\"40\">\n";
  return options;
}

// The user's client takes a nick past 30 characters through ZNC, and the
// program follows it: the stranger who takes the old nick commands nothing.
TEST(IrcUsers, NickPastThirtyCharactersIsFollowed) {
  const fs::path dir = TestScratchDir("irc-users");
  InspIrcd ircd(dir / "ircd", LongNicks());
  Znc znc(dir / "znc", ircd.port(), "ZUser");
  IrcClient user(znc.port(), "ZUser", "zuser/net:secret");
  ASSERT_TRUE(user.WaitFor(" JOIN ", 30));
  IrcClient stranger(ircd.port(), "Stranger");
  stranger.Join("#room");
  Program program(dir, Url(znc.port()), "ZUser", "zuser/net:secret");
  ASSERT_TRUE(program.WaitJoined()) << program.Err();
  ASSERT_TRUE(user.WaitFor("loaded by", 20)) << program.Out();
  user.Send(std::string("NICK ") + kLongNick);
  ASSERT_TRUE(WaitUntil(
      [&] { return program.Err().find(std::string("now ") + kLongNick) != std::string::npos; }, 20))
      << program.Err();
  stranger.Send("NICK ZUser");
  stranger.Send("PRIVMSG #room :.total");
  user.Pump(1.5);
  user.Send("PRIVMSG #room :.total");
  ASSERT_TRUE(user.WaitFor(kTotalReply, 30)) << program.Out();
  user.Pump(2);
  EXPECT_EQ(Count(user.Lines("PRIVMSG #room"), kTotalReply), 1u) << program.Out();
}

// A welcome that confirms a nick past 30 characters: the program says it,
// joins as it and serves its lines live, never as playback.
TEST(IrcUsers, WelcomeConfirmingALongNickIsTheUsers) {
  const fs::path dir = TestScratchDir("irc-users");
  InspIrcd ircd(dir / "ircd", LongNicks());
  IrcClient watcher(ircd.port(), "watcher");
  watcher.Join("#room");
  Program program(dir, Url(ircd.port()), kLongNick);
  ASSERT_TRUE(program.WaitJoined()) << program.Err();
  EXPECT_NE(program.Err().find(std::string("signed on to 127.0.0.1 as ") + kLongNick),
            std::string::npos)
      << program.Err();
  ASSERT_TRUE(program.WaitStarted()) << program.Out();
  program.Type(".total");
  ASSERT_TRUE(watcher.WaitFor(kTotalReply, 30)) << program.Out();
  EXPECT_EQ(program.Out().find("[earlier]"), std::string::npos) << program.Out();
}

// A server whose case mapping the program does not know (rfc8265 here,
// folding ASCII letters only): "Zolva{" is another person than "Zolva[".
TEST(IrcUsers, UnknownCaseMappingFoldsAsciiOnly) {
  const fs::path dir = TestScratchDir("irc-users");
  {
    std::ofstream map(dir / "ascii.map");
    map << "\n\n\n";
    for (int upper : {0, 1}) {
      for (int i = 0; i < 256; ++i) {
        const bool letter = upper ? (i >= 'a' && i <= 'z') : (i >= 'A' && i <= 'Z');
        map << (i ? "," : "") << (letter ? (upper ? i - 32 : i + 32) : i);
      }
      map << "\n";
    }
  }
  IrcdOptions options;
  options.more = "<module name=\"nationalchars\">\n<nationalchars file=\"" +
                 (dir / "ascii.map").string() + "\" casemapping=\"rfc8265\">\n";
  InspIrcd ircd(dir / "ircd", options);
  IrcClient stranger(ircd.port(), "Zolva{");
  stranger.Join("#room");
  Program program(dir, Url(ircd.port()), "Zolva[");
  ASSERT_TRUE(program.WaitJoined()) << program.Err();
  ASSERT_TRUE(stranger.WaitFor("loaded by", 20)) << program.Out();
  stranger.Send("PRIVMSG #room :.total");
  stranger.Pump(3);
  EXPECT_EQ(Count(stranger.Lines("PRIVMSG #room"), kTotalReply), 0u) << program.Out();
  EXPECT_NE(program.Out().find("<Zolva{> .total"), std::string::npos) << program.Out();
  program.Type(".total");
  EXPECT_TRUE(stranger.WaitFor(kTotalReply, 30)) << program.Out();
}

// Nicks that are no chat-room screen names are the user's name in the room
// and in the announcements, straight to the server and through ZNC, where
// the nick asked for is taken and the bouncer signs on with its fallback.
TEST(IrcUsers, TheConfirmedNickIsTheUsersNameEverywhere) {
  const fs::path dir = TestScratchDir("irc-users");
  InspIrcd ircd(dir / "ircd", LongNicks());
  IrcClient watcher(ircd.port(), "watcher");
  watcher.Join("#room");
  for (const std::string nick : {"DJ_Zed", "[Zed]|9", "Zed2000_of_the_music_room_number9"}) {
    SCOPED_TRACE(nick);
    const fs::path here = dir / std::to_string(std::hash<std::string>()(nick));
    fs::create_directories(here);
    Program program(here, Url(ircd.port()), nick);
    ASSERT_TRUE(program.WaitJoined()) << program.Err();
    ASSERT_TRUE(watcher.WaitFor("loaded by: " + nick, 20)) << program.Out();
    program.Type(".total");
    ASSERT_TRUE(watcher.WaitFor(kTotalReply, 30)) << program.Out();
    EXPECT_NE(program.Out().find(nick + ": .total"), std::string::npos) << program.Out();
    EXPECT_EQ(program.Out().find("ZolvaUser"), std::string::npos) << program.Out();
  }

  IrcClient squatter(ircd.port(), "Zedmusic");
  Znc znc(dir / "znc", ircd.port(), "Zedmusic");
  IrcClient user(znc.port(), "Zedmusic", "zuser/net:secret");
  ASSERT_TRUE(user.WaitFor(" JOIN ", 30));
  const fs::path here = dir / "znc-road";
  fs::create_directories(here);
  Program program(here, Url(znc.port()), "Zedmusic", "zuser/net:secret");
  ASSERT_TRUE(program.WaitJoined()) << program.Err();
  ASSERT_TRUE(user.WaitFor("loaded by: Zedmusic_", 20)) << program.Out();
  user.Send("PRIVMSG #room :.total");
  ASSERT_TRUE(user.WaitFor(kTotalReply, 30)) << program.Out();
  EXPECT_NE(program.Out().find("Zedmusic_: .total"), std::string::npos) << program.Out();
}

// A music folder whose names are in other scripts and outside the Basic
// Multilingual Plane, made of the build's MP3s.
fs::path WorldMusicIni(const fs::path& dir) {
  const fs::path music = dir / "music";
  fs::create_directories(music);
  const fs::path mp3 = fs::path(ZOLVA_APP_TEST_DATA) / "music" / "beta.mp3";
  fs::copy_file(mp3, music / "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd Song.mp3");  // Иван
  fs::copy_file(mp3, music / "\xf0\x9f\x8e\xb5 song.mp3");                  // 🎵
  std::ofstream(dir / "mp3.ini") << "[mp3dir]\nDIR=" << music.string() << "\n";
  return dir / "mp3.ini";
}

// Every character whole on the way to the channel and to the room: Cyrillic
// in a search, an emoji in an argument and in a file name.
TEST(IrcUsers, EveryCharacterArrivesWhole) {
  const fs::path dir = TestScratchDir("irc-users");
  InspIrcd ircd(dir / "ircd");
  IrcClient watcher(ircd.port(), "watcher");
  watcher.Join("#room");
  Program program(dir, Url(ircd.port()), "ZUser", "", {}, WorldMusicIni(dir / "library"));
  ASSERT_TRUE(program.WaitJoined()) << program.Err();
  ASSERT_TRUE(watcher.WaitFor("loaded by", 20)) << program.Out();
  const struct {
    const char* said;
    const char* answer;
  } kCases[] = {
      {".play \xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd", "playing -[\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd Song"},
      {".sup \xf0\x9f\x98\x80", "\xf0\x9f\x98\x80 Sup Dawg"},
      {".play \xf0\x9f\x8e\xb5", "playing -[\xf0\x9f\x8e\xb5 song"},
  };
  for (const auto& c : kCases) {
    program.Type(c.said);
    EXPECT_TRUE(watcher.WaitFor(c.answer, 30)) << c.said << "\n" << program.Out();
    EXPECT_TRUE(WaitUntil([&] { return program.Out().find(c.answer) != std::string::npos; }, 5))
        << program.Out();
  }
  const std::string replacement = "\xef\xbf\xbd";  // U+FFFD
  for (const std::string& line : watcher.Lines("PRIVMSG #room")) {
    EXPECT_EQ(line.find(replacement), std::string::npos) << line;
  }
  EXPECT_EQ(program.Out().find(replacement), std::string::npos) << program.Out();
}

}  // namespace
}  // namespace zolva::testing
