// The Windows exe in a real IRC channel, under 64-bit Wine: InspIRCd and ZNC
// of the test's own on 127.0.0.1, the program one more client of the user's
// ZNC account, the user's own client and a stranger as raw IRC clients. The
// exe is the win64 build's (./run test builds it before the Linux tests run);
// without it the test is skipped, saying so.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "chatroom/irc/irc_servers.h"
#include "common/scratch_dir.h"

namespace zolva::testing {
namespace {

constexpr char kTotalReply[] = "total mp3s [3]";

// A Linux path as the Windows program reads it: on Wine's drive Z:.
std::string WindowsPath(const fs::path& path) {
  std::string out = "Z:" + path.string();
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// A build of the Windows exe and of the room's remote, and the Wine that
// runs them: the x86_64 one under 64-bit Wine, the shipped i686 one under
// 32-bit Wine.
struct WindowsBuild {
  const char* arch;  // as cmake/wine-run.sh takes it
  const char* exe;
  const char* room_remote;
  const char* prefix;
};
constexpr WindowsBuild kWin64{"win64", ZOLVA_WINDOWS_EXE, ZOLVA_ROOM_REMOTE_EXE, ZOLVA_WINE_PREFIX};
constexpr WindowsBuild kWin32{"win32", ZOLVA_WIN32_EXE, ZOLVA_WIN32_ROOM_REMOTE_EXE,
                              ZOLVA_WINE32_PREFIX};

// The exe copied to the test's folder beside an mp3.ini naming the build's
// three MP3s, run through the build's Wine prefix.
class WindowsProgram {
 public:
  WindowsProgram(const fs::path& dir, const std::vector<std::string>& args,
                 const std::string& password = "",
                 const fs::path& music = fs::path(ZOLVA_APP_TEST_DATA) / "music",
                 const WindowsBuild& build = kWin64)
      : dir_(dir) {
    fs::create_directories(dir);
    const fs::path exe = dir / "zolva-mp3-divo.exe";
    fs::copy_file(build.exe, exe, fs::copy_options::overwrite_existing);
    std::ofstream(dir / "mp3.ini") << "[mp3dir]\r\nDIR=" << WindowsPath(music) << "\r\n";
    std::vector<std::string> argv = {ZOLVA_WINE_RUN, build.arch, build.prefix, exe.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    if (!password.empty()) env.push_back("ZOLVA_IRC_PASSWORD=" + password);
    child_ = Child(argv, dir / "out.txt", dir / "err.txt", env);
  }
  std::string Err() const { return ReadFile(dir_ / "err.txt"); }
  std::string Out() const { return ReadFile(dir_ / "out.txt"); }
  Child& child() { return child_; }

 private:
  fs::path dir_;
  Child child_;
};

bool HaveWindowsExe() { return fs::exists(ZOLVA_WINDOWS_EXE); }

// The user at the room window of a program of `build` (tools/room_remote):
// what it printed, or why it failed.
std::string AtTheRoom(const WindowsBuild& build, const fs::path& dir, const std::string& verb,
                      const std::string& arg = "") {
  static int calls = 0;
  const fs::path out = dir / ("remote" + std::to_string(++calls) + ".txt");
  Child remote({ZOLVA_WINE_RUN, build.arch, build.prefix, build.room_remote, verb, arg}, out,
               dir / "remote-err.txt");
  const int code = remote.Wait(90);
  if (code != 0) return "room_remote " + verb + " failed (" + std::to_string(code) + ")";
  std::string said = ReadFile(out);
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  return said;
}

// A line as the room's remote types it: its UTF-8 bytes in hex, so that no
// code page stands between the test and the keyboard.
std::string Hex(const std::string& text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char c : text) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0xF];
  }
  return hex;
}

// The builds of both arches that are there to run; the i686 one where the
// kernel runs 32-bit code.
std::vector<WindowsBuild> RunnableBuilds() {
  std::vector<WindowsBuild> builds;
  for (const WindowsBuild& build : {kWin64, kWin32}) {
    if (!fs::exists(build.exe) || !fs::exists(build.room_remote)) continue;
    if (std::string(build.arch) == "win32" && std::system(ZOLVA_RUNS_I386 " >/dev/null") != 0) {
      continue;
    }
    builds.push_back(build);
  }
  return builds;
}

// The user's client says `.total` through ZNC and gets the faded reply from
// its own nick; a stranger's `.total` in the same channel is not obeyed, and
// hostile lines leave the program serving.
// Prints the reply time (said -> received) over a few rounds.
TEST(IrcWine, BouncerRoadServesTheUsersOwnClient) {
  if (!HaveWindowsExe()) GTEST_SKIP() << "no Windows exe at " << ZOLVA_WINDOWS_EXE;
  const fs::path dir = TestScratchDir("irc-wine");
  InspIrcd ircd(dir / "ircd");
  Znc znc(dir / "znc", ircd.port(), "ZUser");
  IrcClient user(znc.port(), "ZUser", "zuser/net:secret");
  ASSERT_TRUE(user.WaitFor(" JOIN ", 30));
  IrcClient stranger(ircd.port(), "Stranger");
  stranger.Join("#room");
  WindowsProgram program(dir / "program",
                         {"--irc", "irc://127.0.0.1:" + std::to_string(znc.port()) + "/room",
                          "--screen-name", "ZUser"},
                         "zuser/net:secret");
  // A fresh Wine prefix takes its time once.
  ASSERT_TRUE(user.WaitFor("loaded by", 90)) << program.Err();
  EXPECT_NE(program.Err().find("joined #room as ZUser"), std::string::npos) << program.Err();

  // A stranger's command, and lines no client should send, which the
  // Windows build reads with the same parser as Linux.
  stranger.Send("PRIVMSG #room :.total");
  stranger.Send(
      "PRIVMSG #room :\xff\xfe\xc0\x80\x03"
      "99,99\x01"
      "ACTION .total");
  stranger.Send("PRIVMSG #room :" + std::string(480, '\x03'));
  stranger.Send("NOTICE #room :\x01\x01\x01");
  user.Pump(1.5);
  std::vector<double> millis;
  for (int round = 0; round < 5; ++round) {
    const auto said = Clock::now();
    user.Send("PRIVMSG #room :.total");
    ASSERT_TRUE(user.WaitFor(kTotalReply, 30)) << program.Err();
    millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - said).count());
    // Past the program's pace of one line a second once its burst is spent.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  }
  user.Pump(1);
  const std::vector<std::string> replies = user.Lines(kTotalReply);
  EXPECT_EQ(replies.size(), 5u) << "one reply to each of the user's, none to the stranger's";
  for (const std::string& reply : replies) {
    EXPECT_NE(reply.find(":ZUser!"), std::string::npos) << reply;
    EXPECT_NE(reply.find('\x03'), std::string::npos) << "faded: colour codes: " << reply;
  }
  // Through the bouncer the room window shows the channel too: the user's
  // own client's lines under the user's nick, the stranger's as others'.
  const std::string shown = AtTheRoom(kWin64, dir / "program", "transcript");
  EXPECT_NE(shown.find("ZUser: .total"), std::string::npos) << shown;
  EXPECT_NE(shown.find("<Stranger> .total"), std::string::npos) << shown;
  // The user's `.exit` ends it as the windows' own way does: the link's
  // thread stops with it.
  user.Send("PRIVMSG #room :.exit");
  EXPECT_EQ(program.child().Wait(30), 0) << program.Err();
  std::sort(millis.begin(), millis.end());
  std::printf("Windows exe under Wine, .total through ZNC: median %.1f ms (min %.1f, max %.1f)\n",
              millis[millis.size() / 2], millis.front(), millis.back());
}

// ircs:// through SChannel (Wine's runs on GnuTLS) on the bouncer road, to
// ZNC's TLS listener: the test CA named by --irc-ca, or the certificate
// pinned (also by openssl's whole fingerprint line, on a server that signs
// its own), is trusted and the user's `.total` is answered; another CA,
// another pin, or the system's store (which knows neither) is refused in
// one line in words, with the certificate's SHA-256 to pin.
TEST(IrcWine, TlsThroughTheSystemsOwnLibrary) {
  if (!HaveWindowsExe()) GTEST_SKIP() << "no Windows exe at " << ZOLVA_WINDOWS_EXE;
  const fs::path dir = TestScratchDir("irc-wine");
  const TestCa ca = MakeTestCa(dir / "ca");
  const TestCa other = MakeTestCa(dir / "other-ca");
  std::ofstream(dir / "znc.pem") << ReadFile(ca.cert) << ReadFile(ca.key);
  InspIrcd ircd(dir / "ircd");
  Znc znc(dir / "znc", ircd.port(), "ZUser", dir / "znc.pem");
  IrcClient user(znc.port(), "ZUser", "zuser/net:secret");
  ASSERT_TRUE(user.WaitFor(" JOIN ", 30));
  // A name, not 127.0.0.1: the system's check matches the certificate's names.
  const std::string url = "ircs://localhost:" + std::to_string(znc.tls_port()) + "/room";
  // A server that signs its own certificate, straight (no bouncer).
  const SelfSigned self = MakeSelfSigned(dir / "self");
  IrcdOptions self_options;
  self_options.cert = self.cert;
  self_options.key = self.key;
  InspIrcd self_ircd(dir / "self-ircd", self_options);
  const std::string self_url = "ircs://localhost:" + std::to_string(self_ircd.tls_port()) + "/room";
  // Trusted, but for other hosts: the refusal names them.
  const SelfSigned elsewhere =
      MakeSelfSigned(dir / "elsewhere", "irc.example", "DNS:irc.example,IP:192.0.2.7");
  IrcdOptions elsewhere_options;
  elsewhere_options.cert = elsewhere.cert;
  elsewhere_options.key = elsewhere.key;
  InspIrcd elsewhere_ircd(dir / "elsewhere-ircd", elsewhere_options);
  const std::string elsewhere_url =
      "ircs://localhost:" + std::to_string(elsewhere_ircd.tls_port()) + "/room";
  const std::string pin = "--irc-fingerprint " + ca.fingerprint;
  const struct {
    std::string url;
    std::vector<std::string> trust;
    std::vector<std::string> refusal;  // empty: trusted
  } cases[] = {
      {url, {"--irc-ca", WindowsPath(ca.ca)}, {}},
      {url, {"--irc-fingerprint", ca.fingerprint}, {}},
      {self_url, {"--irc-fingerprint", self.fingerprint_line}, {}},
      {url, {"--irc-ca", WindowsPath(other.ca)}, {"is not signed by a CA of", pin}},
      {url,
       {"--irc-fingerprint", std::string(64, '0')},
       {"is not the one --irc-fingerprint names; if it is your server's certificate, trust it "
        "with " +
        pin}},
      {url, {}, {"is not trusted: ", pin}},
      {self_url,
       {},
       {"TLS: the certificate of localhost is not trusted: the certificate's issuer is not "
        "trusted (self-signed or unknown CA); if it is your server's certificate, trust it with "
        "--irc-fingerprint " +
        self.fingerprint}},
      {elsewhere_url,
       {"--irc-ca", WindowsPath(elsewhere.cert)},
       {"the certificate is not for localhost (it is for irc.example, 192.0.2.7)"}},
  };
  int round = 0;
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--irc", c.url, "--screen-name", "ZUser"};
    args.insert(args.end(), c.trust.begin(), c.trust.end());
    WindowsProgram program(dir / ("program" + std::to_string(++round)), args, "zuser/net:secret");
    if (c.refusal.empty()) {
      ASSERT_TRUE(
          WaitUntil([&] { return program.Err().find("joined #room") != std::string::npos; }, 90))
          << program.Err();
      if (c.url != url) continue;
      ASSERT_TRUE(user.WaitFor("loaded by", 30)) << program.Err();
      user.Send("PRIVMSG #room :.total");
      EXPECT_TRUE(user.WaitFor(kTotalReply, 30)) << program.Err();
    } else {
      EXPECT_TRUE(WaitUntil([&] { return !IrcReports(program.Err()).empty(); }, 60))
          << program.Err();
      const std::string first =
          IrcReports(program.Err()).empty() ? "" : IrcReports(program.Err())[0];
      for (const std::string& said : c.refusal)
        EXPECT_NE(first.find(said), std::string::npos) << said << "\n" << first;
      EXPECT_EQ(first.find("chain 0x"), std::string::npos) << first;
      EXPECT_EQ(program.Err().find("signed on"), std::string::npos) << program.Err();
    }
  }
}

// Text outside the ANSI code page on the Windows road: a Cyrillic search, an
// emoji argument and an emoji file name come back whole through ZNC.
TEST(IrcWine, EveryCharacterArrivesWhole) {
  if (!HaveWindowsExe()) GTEST_SKIP() << "no Windows exe at " << ZOLVA_WINDOWS_EXE;
  const fs::path dir = TestScratchDir("irc-wine");
  const fs::path music = dir / "music";
  fs::create_directories(music);
  const fs::path mp3 = fs::path(ZOLVA_APP_TEST_DATA) / "music" / "beta.mp3";
  fs::copy_file(mp3, music / "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd Song.mp3");  // Иван
  fs::copy_file(mp3, music / "\xf0\x9f\x8e\xb5 song.mp3");                  // 🎵
  InspIrcd ircd(dir / "ircd");
  Znc znc(dir / "znc", ircd.port(), "ZUser");
  IrcClient user(znc.port(), "ZUser", "zuser/net:secret");
  ASSERT_TRUE(user.WaitFor(" JOIN ", 30));
  WindowsProgram program(dir / "program",
                         {"--irc", "irc://127.0.0.1:" + std::to_string(znc.port()) + "/room",
                          "--screen-name", "ZUser"},
                         "zuser/net:secret", music);
  ASSERT_TRUE(user.WaitFor("loaded by", 90)) << program.Err();
  const struct {
    const char* said;
    const char* answer;
  } kCases[] = {
      {".play \xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd", "playing -[\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd Song"},
      {".sup \xf0\x9f\x98\x80", "\xf0\x9f\x98\x80 Sup Dawg"},
      {".play \xf0\x9f\x8e\xb5", "playing -[\xf0\x9f\x8e\xb5 song"},
  };
  for (const auto& c : kCases) {
    user.Send(std::string("PRIVMSG #room :") + c.said);
    EXPECT_TRUE(user.WaitFor(c.answer, 30)) << c.said << "\n" << program.Err();
  }
  for (const std::string& line : user.Lines("PRIVMSG #room")) {
    EXPECT_EQ(line.find("\xef\xbf\xbd"), std::string::npos) << line;  // U+FFFD
    EXPECT_EQ(line.find("??"), std::string::npos) << line;
  }
  user.Send("PRIVMSG #room :.exit");
  EXPECT_EQ(program.child().Wait(30), 0) << program.Err();
}

// Started without a console or standard error (as a double-click starts
// it), the exe writes its IRC reports to zolva-irc.log beside it, among
// them that its music folder holds no MP3 file.
TEST(IrcWine, WithoutAConsoleTheReportsGoToALog) {
  if (!HaveWindowsExe()) GTEST_SKIP() << "no Windows exe at " << ZOLVA_WINDOWS_EXE;
  const fs::path dir = TestScratchDir("irc-wine");
  fs::create_directories(dir / "empty-music");
  InspIrcd ircd(dir / "ircd");
  IrcClient watcher(ircd.port(), "watcher");
  watcher.Join("#room");
  const fs::path here = dir / "program";
  fs::create_directories(here);
  fs::copy_file(ZOLVA_WINDOWS_EXE, here / "zolva-mp3-divo.exe");
  std::ofstream(here / "mp3.ini") << "[mp3dir]\r\nDIR=" << WindowsPath(dir / "empty-music")
                                  << "\r\n";
  // Wine's start, as Explorer does, gives the program no standard handles.
  Child program(
      {ZOLVA_WINE_RUN, "win64", ZOLVA_WINE_PREFIX, "start.exe", "/wait", "/unix",
       (here / "zolva-mp3-divo.exe").string(), "--irc",
       "irc://127.0.0.1:" + std::to_string(ircd.port()) + "/room", "--screen-name", "ZUser"},
      here / "out.txt", here / "err.txt");
  ASSERT_TRUE(watcher.WaitFor("loaded by", 90)) << ReadFile(here / "err.txt");
  const fs::path log = here / "zolva-irc.log";
  EXPECT_TRUE(
      WaitUntil([&] { return ReadFile(log).find("No MP3 files in") != std::string::npos; }, 20))
      << ReadFile(log);
  EXPECT_NE(ReadFile(log).find("joined #room as ZUser"), std::string::npos) << ReadFile(log);
  watcher.Send("PRIVMSG #room :hello");
  watcher.Pump(1);
  for (const std::string& line : watcher.Lines("PRIVMSG")) {
    EXPECT_EQ(line.find("music folder"), std::string::npos) << line;
  }
}

// --diagnose --irc on Windows tells the music folder and the settings as
// well as the channel, and none of the chat client's lines, which do not
// apply; exit 1 when the channel is not reached.
TEST(IrcWine, DiagnoseTellsTheFolderAndTheChannel) {
  if (!HaveWindowsExe()) GTEST_SKIP() << "no Windows exe at " << ZOLVA_WINDOWS_EXE;
  const fs::path dir = TestScratchDir("irc-wine");
  WindowsProgram program(
      dir / "program",
      {"--diagnose", "--irc", "irc://127.0.0.1:" + std::to_string(FreePort()) + "/room",
       "--screen-name", "ZUser"});
  EXPECT_EQ(program.child().Wait(90), 1) << program.Out() << program.Err();
  const std::string out = program.Out();
  for (const char* said : {"music folder: ", "MP3 files: 3", "IRC server: not reached",
                           "IRC nick: ZUser asked for; not signed on", "IRC: not ready"}) {
    EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;
  }
  EXPECT_EQ(out.find("chat client:"), std::string::npos) << out;
}

// Straight to a server, the exe's own room window is where the user talks:
// its title names the channel and the server; lines typed into it (through
// the system's keyboard input) reach the channel whole, in any script; the
// user's ".total" there is answered and a stranger's is not; "/me" is an
// ACTION; closing the window sends QUIT and ends the exe. On both builds.
TEST(IrcWine, RoomWindowStraightToAServer) {
  const std::vector<WindowsBuild> builds = RunnableBuilds();
  if (builds.empty()) GTEST_SKIP() << "no Windows exe and room remote at " << ZOLVA_WINDOWS_EXE;
  const fs::path dir = TestScratchDir("irc-wine-room");
  InspIrcd ircd(dir / "ircd");
  for (const WindowsBuild& build : builds) {
    SCOPED_TRACE(build.arch);
    const fs::path here = dir / build.arch;
    IrcClient stranger(ircd.port(), std::string("Stranger") + build.arch);
    stranger.Join("#room");
    WindowsProgram program(here,
                           {"--irc", "irc://127.0.0.1:" + std::to_string(ircd.port()) + "/room",
                            "--screen-name", std::string("ZUser") + build.arch},
                           "", fs::path(ZOLVA_APP_TEST_DATA) / "music", build);
    ASSERT_TRUE(stranger.WaitFor("loaded by", 90)) << program.Err();
    EXPECT_EQ(AtTheRoom(build, here, "title"), "#room on 127.0.0.1 \xe2\x80\x94 Zolva MP3 D-Ivo");

    const struct {
      const char* typed;
      const char* heard;  // by the stranger, from the user's nick
    } kLines[] = {
        {"hello from the window", " PRIVMSG #room :hello from the window"},
        {"/me waves",
         " PRIVMSG #room :\x01"
         "ACTION waves\x01"},
        {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xd0\xbc\xd0\xb8\xd1\x80",  // Привет,
                                                                                        // мир
         " PRIVMSG #room :\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, "
         "\xd0\xbc\xd0\xb8\xd1\x80"},
        {"\xf0\x9f\x8e\xb5 and \xf0\x9f\x98\x80",
         " PRIVMSG #room :\xf0\x9f\x8e\xb5 and \xf0\x9f\x98\x80"},
        {".total", kTotalReply},
    };
    for (const auto& line : kLines) {
      AtTheRoom(build, here, "type", Hex(line.typed));
      EXPECT_TRUE(stranger.WaitFor(line.heard, 30)) << line.typed << "\n" << program.Err();
    }
    // The window shows the channel as the Linux room does.
    const std::string other = std::string("Stranger") + build.arch;
    const std::string user = std::string("ZUser") + build.arch;
    stranger.Send("PRIVMSG #room :hello, window");
    stranger.Send(
        "PRIVMSG #room :\x01"
        "ACTION dances\x01");
    stranger.Send("NOTICE #room :a notice");
    stranger.Send("PRIVMSG " + user + " :psst");
    for (const std::string& shown :
         {user + ": hello from the window", "* " + user + " waves", "<" + other + "> hello, window",
          "* " + other + " dances", "-" + other + "- a notice", "*" + other + "* psst"}) {
      EXPECT_TRUE(WaitUntil(
          [&] { return AtTheRoom(build, here, "transcript").find(shown) != std::string::npos; },
          30))
          << shown << "\n"
          << AtTheRoom(build, here, "transcript");
    }

    // Up brings back the last line sent, and Enter says it again.
    AtTheRoom(build, here, "recall");
    EXPECT_TRUE(WaitUntil([&] { return stranger.Lines(kTotalReply).size() == 2; }, 30))
        << program.Err();
    stranger.Send("PRIVMSG #room :.total");
    stranger.Pump(3);
    const std::vector<std::string> replies = stranger.Lines(kTotalReply);
    EXPECT_EQ(replies.size(), 2u) << "the user's .total answered, the stranger's not";
    for (const std::string& reply : replies) {
      EXPECT_NE(reply.find(":ZUser" + std::string(build.arch) + "!"), std::string::npos) << reply;
    }

    // The media keys run the commands the user would say, announced in the
    // channel: the Stop key as Wine delivers it (the system's keyboard input
    // meets the program's hot key), its WM_HOTKEY and its WM_APPCOMMAND
    // posted each say what ".stop" said; the Next key what ".ran" says.
    const auto stops = [&] { return stranger.Lines("Now Stopped"); };
    AtTheRoom(build, here, "type", Hex(".stop"));
    ASSERT_TRUE(WaitUntil([&] { return stops().size() == 1; }, 30)) << program.Err();
    const auto said = [](const std::string& line) { return Plain(line.substr(line.find(" :"))); };
    const std::string stop_said = said(stops()[0]);
    for (const char* road : {"key", "hotkey", "appcommand"}) {
      const std::size_t before = stops().size();
      AtTheRoom(build, here, road, "stop");
      ASSERT_TRUE(WaitUntil([&] { return stops().size() == before + 1; }, 30)) << road << "\n"
                                                                               << program.Err();
      EXPECT_EQ(said(stops().back()), stop_said) << road;
    }
    // A burst of keys (one held down) is merged as on Linux: the first runs
    // at once (or, while the last key's command still runs, is merged too),
    // the rest as one.
    const std::size_t before_burst = stops().size();
    AtTheRoom(build, here, "burst", "stop");
    ASSERT_TRUE(WaitUntil([&] { return stops().size() > before_burst; }, 30)) << program.Err();
    stranger.Pump(3);
    EXPECT_LE(stops().size(), before_burst + 2) << "ten keys at once";
    AtTheRoom(build, here, "key", "next");
    EXPECT_TRUE(stranger.WaitFor("MP3 D-Ivo - Playing [", 30)) << program.Err();
    EXPECT_EQ(program.Err().find("held by another program"), std::string::npos) << program.Err();

    AtTheRoom(build, here, "close");
    EXPECT_TRUE(stranger.WaitFor(" QUIT ", 30)) << program.Err();
    EXPECT_EQ(program.child().Wait(30), 0) << program.Err();
  }
}

// A media key another program holds already is said once in the reports
// and left to it; the program goes on, and its room window still takes the
// key while it has the keyboard.
TEST(IrcWine, AMediaKeyHeldElsewhereIsSaidOnce) {
  if (!HaveWindowsExe()) GTEST_SKIP() << "no Windows exe at " << ZOLVA_WINDOWS_EXE;
  const fs::path dir = TestScratchDir("irc-wine-keys");
  fs::create_directories(dir);
  Child holder({ZOLVA_WINE_RUN, "win64", ZOLVA_WINE_PREFIX, ZOLVA_ROOM_REMOTE_EXE, "hold", "stop"},
               dir / "holder.txt", dir / "holder-err.txt");
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(dir / "holder.txt").find("held") == 0; }, 90))
      << ReadFile(dir / "holder-err.txt");
  InspIrcd ircd(dir / "ircd");
  IrcClient watcher(ircd.port(), "watcher");
  watcher.Join("#room");
  WindowsProgram program(dir / "program",
                         {"--irc", "irc://127.0.0.1:" + std::to_string(ircd.port()) + "/room",
                          "--screen-name", "ZUser"});
  ASSERT_TRUE(watcher.WaitFor("loaded by", 90)) << program.Err();
  AtTheRoom(kWin64, dir / "program", "type", Hex(".total"));
  EXPECT_TRUE(watcher.WaitFor(kTotalReply, 30)) << program.Err();
  AtTheRoom(kWin64, dir / "program", "appcommand", "stop");
  EXPECT_TRUE(watcher.WaitFor("Now Stopped", 30)) << program.Err();
  const std::string err = program.Err();
  const std::string said = "media keys held by another program, left to it: Stop\r\n";
  EXPECT_NE(err.find(said), std::string::npos) << err;
  EXPECT_EQ(err.find(said), err.rfind(said)) << "once: " << err;
  AtTheRoom(kWin64, dir / "program", "close");
  EXPECT_EQ(program.child().Wait(30), 0) << program.Err();
}

}  // namespace
}  // namespace zolva::testing
