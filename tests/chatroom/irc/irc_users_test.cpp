// The program as IRC users meet it, against real servers on 127.0.0.1: the
// nick the server confirmed, whatever its length or characters, is the
// user's everywhere; a stranger is never taken for the user; every
// character arrives whole; colours read on dark and light clients; and
// nothing a peer sends reaches the terminal as a control.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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

// WCAG 2's contrast ratio of two colours.
double Contrast(unsigned a, unsigned b) {
  auto luminance = [](unsigned rgb) {
    auto linear = [](unsigned c) {
      const double v = c / 255.0;
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear((rgb >> 16) & 255) + 0.7152 * linear((rgb >> 8) & 255) +
           0.0722 * linear(rgb & 255);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The RGB of a terminal colour set by SGR parameters (xterm's palette).
unsigned SgrColour(const std::vector<int>& p, std::size_t& i) {
  static constexpr unsigned kAnsi[16] = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD,
                                         0x00CDCD, 0xE5E5E5, 0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00,
                                         0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  if (p[i] >= 30 && p[i] <= 37) return kAnsi[p[i] - 30];
  if (p[i] >= 90 && p[i] <= 97) return kAnsi[p[i] - 90 + 8];
  if (p[i] == 38 && i + 2 < p.size() + 0 && p[i + 1] == 5) {
    const int n = p[i += 2];
    if (n < 16) return kAnsi[n];
    if (n >= 232) return 0x010101u * static_cast<unsigned>(8 + 10 * (n - 232));
    static constexpr unsigned kLevels[] = {0, 95, 135, 175, 215, 255};
    const int c = n - 16;
    return (kLevels[c / 36] << 16) | (kLevels[(c / 6) % 6] << 8) | kLevels[c % 6];
  }
  if (p[i] == 38 && i + 4 < p.size() && p[i + 1] == 2) {
    i += 4;
    return (static_cast<unsigned>(p[i - 2]) << 16) | (static_cast<unsigned>(p[i - 1]) << 8) |
           static_cast<unsigned>(p[i]);
  }
  return 0xFFFFFFFF;  // not a foreground colour
}

// The foreground colours of the characters of a captured line from `from`
// on (capture-pane -e): kDefault where the terminal's own colour shows.
constexpr unsigned kDefault = 0xFFFFFFFE;
std::vector<unsigned> ShownColours(const std::string& line, const std::string& from) {
  std::vector<unsigned> colours;
  unsigned current = kDefault;
  bool started = false;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      const std::size_t end = line.find_first_of("ABCDHJKmsu", i + 2);
      if (end == std::string::npos) break;
      if (line[end] == 'm') {
        std::vector<int> p;
        std::stringstream in(line.substr(i + 2, end - i - 2));
        for (std::string n; std::getline(in, n, ';');) p.push_back(n.empty() ? 0 : std::stoi(n));
        if (p.empty()) p.push_back(0);
        for (std::size_t k = 0; k < p.size(); ++k) {
          if (p[k] == 0 || p[k] == 39) {
            current = kDefault;
          } else if (const unsigned c = SgrColour(p, k); c != 0xFFFFFFFF) {
            current = c;
          }
        }
      }
      i = end + 1;
      continue;
    }
    if (!started && line.compare(i, from.size(), from) == 0) started = true;
    if (started && line[i] != ' ' && (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) {
      colours.push_back(current);
    }
    ++i;
  }
  return colours;
}

// A captured line without its escape sequences, as it reads.
std::string WithoutEscapes(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      const std::size_t end = line.find_first_of("ABCDHJKmsu", i + 2);
      if (end == std::string::npos) break;
      i = end;
    } else {
      out += line[i];
    }
  }
  return out;
}

// A tmux server of the test's own running irssi, ended with the test.
class IrssiInTmux {
 public:
  IrssiInTmux(const fs::path& home, int port, const std::string& nick)
      : socket_("zolva-irssi-" + std::to_string(getpid())) {
    fs::create_directories(home);
    Tmux("-f /dev/null new-session -d -x 150 -y 30 'irssi --home=" + home.string() +
         " -c 127.0.0.1 -p " + std::to_string(port) + " -n " + nick + "'");
  }
  ~IrssiInTmux() { Tmux("kill-server"); }
  void Keys(const std::string& keys) { Tmux("send-keys '" + keys + "' Enter"); }
  std::string Capture() {
    const std::string file = "/tmp/" + socket_ + ".txt";
    Tmux("capture-pane -e -p > " + file);
    const std::string text = ReadFile(file);
    fs::remove(file);
    return text;
  }

 private:
  int Tmux(const std::string& args) {
    return std::system(("tmux -L " + socket_ + " " + args + " 2>/dev/null").c_str());
  }
  std::string socket_;
};

// A real terminal client: irssi in tmux sees the announcements in colours
// that read on black and on white; --irc-colours none sends no codes at all.
TEST(IrcUsers, IrssiShowsReadableColours) {
  const fs::path dir = TestScratchDir("irc-users");
  InspIrcd ircd(dir / "ircd");
  IrssiInTmux irssi(dir / "irssi", ircd.port(), "viewer");
  ASSERT_TRUE(WaitUntil([&] { return irssi.Capture().find("Welcome") != std::string::npos; }, 20))
      << irssi.Capture();
  irssi.Keys("/join #room");
  ASSERT_TRUE(WaitUntil([&] { return irssi.Capture().find("Total of") != std::string::npos; }, 30))
      << irssi.Capture();
  IrcClient watcher(ircd.port(), "watcher");
  watcher.Join("#room");
  Program program(dir, Url(ircd.port()), "ZUser");
  ASSERT_TRUE(program.WaitJoined()) << program.Err();
  ASSERT_TRUE(program.WaitStarted()) << program.Out();
  program.Type(".total");
  // Colour codes may fall inside the words.
  ASSERT_TRUE(WaitUntil(
      [&] { return WithoutEscapes(irssi.Capture()).find(kTotalReply) != std::string::npos; }, 30))
      << irssi.Capture();
  std::string line;
  std::istringstream capture(irssi.Capture());
  while (std::getline(capture, line) &&
         WithoutEscapes(line).find(kTotalReply) == std::string::npos) {
  }
  const std::vector<unsigned> shown = ShownColours(line, "\xe2\x80\xa2");  // from the bullet
  ASSERT_GT(shown.size(), 20u) << line;
  std::set<unsigned> distinct(shown.begin(), shown.end());
  EXPECT_GE(distinct.size(), 4u) << "faded: " << line;
  for (const unsigned c : distinct) {
    ASSERT_NE(c, kDefault) << "every character coloured: " << line;
    EXPECT_GE(Contrast(c, 0x000000), 3.0) << std::hex << c;
    EXPECT_GE(Contrast(c, 0xFFFFFF), 3.0) << std::hex << c;
    std::printf("irssi shows %06X: %.2f:1 on black, %.2f:1 on white\n", c, Contrast(c, 0),
                Contrast(c, 0xFFFFFF));
  }
  std::fflush(stdout);  // before the next program forks

  const fs::path plain = dir / "plain";
  fs::create_directories(plain);
  Program none(plain, Url(ircd.port()), "ZPlain", "", {"--irc-colours", "none"});
  ASSERT_TRUE(none.WaitJoined()) << none.Err();
  ASSERT_TRUE(none.WaitStarted()) << none.Out();
  none.Type(".total");
  ASSERT_TRUE(watcher.WaitFor(kTotalReply, 30)) << none.Out();
  for (const std::string& sent : watcher.Lines(":ZPlain!")) {
    EXPECT_EQ(sent.find_first_of("\x02\x03\x04\x0f\x16\x1d\x1f"), std::string::npos) << sent;
  }
}

// Terminal controls a peer sends (C0 and C1 controls, escape sequences,
// bidi overrides) never reach standard error: a KICK's reason through a
// real server, and a kicker's nick only a hostile server can send.
TEST(IrcUsers, PeersCannotControlTheTerminal) {
  const fs::path dir = TestScratchDir("irc-users");
  const std::vector<std::string> kControls = {"\x1b",     "\x07",     "\xc2\x9b",
                                              "\xc2\x9c", "\xc2\x9d", "\xe2\x80\xae"};
  InspIrcd ircd(dir / "ircd");
  IrcClient op(ircd.port(), "chanop");
  op.Join("#room");
  {
    Program program(dir, Url(ircd.port()), "ZUser");
    ASSERT_TRUE(program.WaitJoined()) << program.Err();
    op.Send(
        "KICK #room ZUser :\xc2\x9d"
        "0;T\xc2\x9c \x1b]0;owned\x07 \xc2\x9b"
        "31m \xe2\x80\xae"
        "drow");
    ASSERT_TRUE(WaitUntil(
        [&] { return program.Err().find("kicked from #room by chanop") != std::string::npos; }, 20))
        << program.Err();
    for (const std::string& control : kControls) {
      EXPECT_EQ(program.Err().find(control), std::string::npos) << program.Err();
    }
  }

  const Listener listener;
  std::thread server([fd = listener.fd()] {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) return;
    const int peer = accept(fd, nullptr, nullptr);
    std::string in;
    auto wait_for = [&](const std::string& word) {
      char buffer[4096];
      pollfd q{peer, POLLIN, 0};
      while (in.find(word) == std::string::npos && poll(&q, 1, 10000) > 0) {
        const ssize_t n = read(peer, buffer, sizeof buffer);
        if (n <= 0) return;
        in.append(buffer, static_cast<std::size_t>(n));
      }
    };
    auto say = [&](const std::string& line) {
      (void)!send(peer, (line + "\r\n").data(), line.size() + 2, MSG_NOSIGNAL);
    };
    wait_for("USER");
    say(":hostile 001 ZUser :hi");
    wait_for("JOIN");
    say(":ZUser!u@h JOIN #room");
    say(":\x1b]0;pwned\x07\xc2\x9b"
        "31m!u@h KICK #room ZUser :\xe2\x80\xae"
        "reason");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    close(peer);
  });
  const fs::path here = dir / "hostile";
  fs::create_directories(here);
  Program program(here, Url(listener.port()), "ZUser");
  const bool kicked = WaitUntil(
      [&] { return program.Err().find("kicked from #room by") != std::string::npos; }, 20);
  server.join();
  EXPECT_TRUE(kicked) << program.Err();
  for (const std::string& control : kControls) {
    EXPECT_EQ(program.Err().find(control), std::string::npos) << program.Err();
  }
}

// A music folder that lists nothing is said once, to the user alone (the
// terminal room), with the way to set one; the channel never hears it.
TEST(IrcUsers, AnEmptyOrUnsetMusicFolderIsSaidToTheUserAlone) {
  const fs::path dir = TestScratchDir("irc-users");
  InspIrcd ircd(dir / "ircd");
  IrcClient watcher(ircd.port(), "watcher");
  watcher.Join("#room");
  fs::create_directories(dir / "empty-music");
  const struct {
    const char* name;
    std::string ini;
    std::string said;
  } kCases[] = {
      {"empty", "[mp3dir]\nDIR=" + (dir / "empty-music").string() + "\n",
       "No MP3 files in " + (dir / "empty-music").string() +
           "; set your music folder with .dir FOLDER"},
      {"unset", "", "No music folder is set: listing "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path here = dir / c.name;
    fs::create_directories(here / "library");
    std::ofstream(here / "library" / "mp3.ini") << c.ini;
    Program program(here, Url(ircd.port()), "ZUser", "", {}, here / "library" / "mp3.ini");
    ASSERT_TRUE(program.WaitJoined()) << program.Err();
    ASSERT_TRUE(program.WaitStarted()) << program.Out();
    ASSERT_TRUE(WaitUntil([&] { return program.Out().find(c.said) != std::string::npos; }, 10))
        << program.Out();
    program.Type(".total");
    ASSERT_TRUE(watcher.WaitFor("total mp3s", 30)) << program.Out();
    EXPECT_EQ(Occurrences(program.Out(), "set your music folder"), 1u) << program.Out();
    EXPECT_EQ(Count(watcher.Lines("PRIVMSG"), "music folder"), 0u);
  }
}

}  // namespace
}  // namespace zolva::testing
