// The program in a real IRC channel: its own InspIRCd and ZNC on 127.0.0.1,
// the user's client and strangers as raw IRC clients, the program itself
// headless with a music folder of three MP3s.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chatroom/irc/irc_servers.h"
#include "common/scratch_dir.h"

namespace zolva::testing {
namespace {

// Straight to the server with echo-message: what the user types in the
// program's room goes to the channel, and the echo runs the command.
TEST(IrcLive, DirectRoadWithEchoAnswersTheUserInColour) {
  const fs::path dir = TestScratchDir("irc-live");
  InspIrcd ircd(dir / "ircd");
  IrcClient watcher(ircd.port(), "watcher");
  watcher.Join("#room");
  // The palette by default; the exact colours when asked for.
  for (const auto& [colours, code] :
       {std::pair{std::string("palette"), '\x03'}, std::pair{std::string("hex"), '\x04'}}) {
    SCOPED_TRACE(colours);
    const fs::path here = dir / colours;
    fs::create_directories(here);
    Program program(here, Url(ircd.port()), "ZUser", "", {"--irc-colours", colours});
    ASSERT_TRUE(program.WaitJoined()) << program.Err();
    ASSERT_TRUE(watcher.WaitFor("loaded by", 20)) << program.Out();
    program.Type(".total");
    ASSERT_TRUE(watcher.WaitFor(kTotalReply, 30)) << program.Out();
    const auto replies = watcher.Lines(kTotalReply);
    ASSERT_FALSE(replies.empty());
    EXPECT_NE(replies.back().find(":ZUser!"), std::string::npos);
    EXPECT_NE(replies.back().find(code), std::string::npos) << "faded: colour codes";
    EXPECT_EQ(replies.back().back(), '\x0f') << "reset at the end";
    // The echo is what the room showed: the typed line once, as the user's.
    EXPECT_NE(program.Out().find("ZUser: .total"), std::string::npos);
  }
  EXPECT_EQ(watcher.Lines(kTotalReply).size(), 2u) << "one reply a run";
}

// Strangers try every way to pass for the user; only the user's own line is
// served, once.
TEST(IrcLive, StrangersAreNeverObeyed) {
  const fs::path dir = TestScratchDir("irc-live");
  InspIrcd ircd(dir / "ircd");
  IrcClient stranger(ircd.port(), "ZUser_");
  stranger.Join("#room");
  IrcClient watcher(ircd.port(), "watcher");
  watcher.Join("#room");
  Program program(dir, Url(ircd.port()), "ZUser");
  ASSERT_TRUE(program.WaitJoined()) << program.Err();
  ASSERT_TRUE(watcher.WaitFor("loaded by", 20));
  const std::vector<std::string> attempts = {
      "PRIVMSG #room :.total",
      "PRIVMSG #room :\x03"
      "02.total",
      "PRIVMSG #room :\x02.total\x02",
      "PRIVMSG #room :\x01"
      "ACTION .total\x01",
      "PRIVMSG #room :\x01.total\x01",
      "NOTICE #room :.total",
      "PRIVMSG #room :ZUser:\t.total",
      "PRIVMSG #room :x\r",  // the rest of a line cannot follow a CR
      "PRIVMSG ZUser :.total",
      "@time=2000-01-01T00:00:00.000Z PRIVMSG #room :.total",
  };
  for (const std::string& line : attempts) stranger.Send(line);
  // Lookalikes: nicks that differ from the user's only by a character (the
  // server folds case, so "zuser" cannot be anyone but the user).
  IrcClient lookalike(ircd.port(), "ZUser-");
  lookalike.Join("#room");
  lookalike.Send("PRIVMSG #room :.total");
  watcher.Pump(1.5);
  program.Type(".total");
  ASSERT_TRUE(watcher.WaitFor(kTotalReply, 30)) << program.Out();
  watcher.Pump(2);
  EXPECT_EQ(Count(watcher.Lines("PRIVMSG #room"), kTotalReply), 1u) << program.Out();
  // The strangers' lines reach the room, as notices of the client.
  EXPECT_NE(program.Out().find("<ZUser_> .total"), std::string::npos) << program.Out();
}

// Through ZNC, beside the user's own client: the user's client says the
// commands, the program answers as the user, and the user's client gets the
// faded replies from its own nick. A nick change is followed; the old nick,
// taken by a stranger, commands nothing.
TEST(IrcLive, BouncerRoadServesTheUsersOwnClient) {
  const fs::path dir = TestScratchDir("irc-live");
  InspIrcd ircd(dir / "ircd");
  Znc znc(dir / "znc", ircd.port(), "ZUser");
  IrcClient user(znc.port(), "ZUser", "zuser/net:secret");
  // ZNC says 001 at once and joins the channel when its own connection is up.
  ASSERT_TRUE(user.WaitFor(" JOIN ", 30));
  Program program(dir, Url(znc.port()), "ZUser", "zuser/net:secret");
  ASSERT_TRUE(program.WaitJoined()) << program.Err();
  ASSERT_TRUE(user.WaitFor("loaded by", 20)) << program.Out() << program.Err();
  user.Send("PRIVMSG #room :.total");
  ASSERT_TRUE(user.WaitFor(kTotalReply, 30)) << program.Out();
  EXPECT_NE(user.Lines(kTotalReply)[0].find(":ZUser!"), std::string::npos);
  EXPECT_NE(user.Lines(kTotalReply)[0].find('\x03'), std::string::npos);
  user.Send("PRIVMSG #room :.play");
  ASSERT_TRUE(user.WaitFor("Alpha Song", 30)) << program.Out();
  user.Send("PRIVMSG #room :1");
  ASSERT_TRUE(user.WaitFor("PRIVMSG #room", 30)) << program.Out();

  user.Send("NICK ZUser2");
  ASSERT_TRUE(WaitUntil([&] { return program.Err().find("now ZUser2") != std::string::npos; }, 30))
      << program.Err();
  IrcClient stranger(ircd.port(), "ZUser");
  stranger.Join("#room");
  stranger.Send("PRIVMSG #room :.total");
  user.Pump(1.5);
  user.Send("PRIVMSG #room :.total");
  ASSERT_TRUE(user.WaitFor(kTotalReply, 30)) << program.Out();
  user.Pump(2);
  EXPECT_EQ(Count(user.Lines("PRIVMSG #room"), kTotalReply), 2u) << program.Out();
}

// Lines the bouncer plays back from before the program attached run nothing.
TEST(IrcLive, BouncerPlaybackIsNotObeyed) {
  const fs::path dir = TestScratchDir("irc-live");
  InspIrcd ircd(dir / "ircd");
  Znc znc(dir / "znc", ircd.port(), "ZUser");
  IrcClient user(znc.port(), "ZUser", "zuser/net:secret");
  ASSERT_TRUE(user.WaitFor(" JOIN ", 30));
  user.Send("PRIVMSG #room :.total");
  user.Pump(1);
  Program program(dir, Url(znc.port()), "ZUser", "zuser/net:secret");
  ASSERT_TRUE(program.WaitJoined()) << program.Err();
  ASSERT_TRUE(user.WaitFor("loaded by", 20)) << program.Out();
  user.Pump(2);
  EXPECT_EQ(Count(user.Lines("PRIVMSG #room"), kTotalReply), 0u) << program.Out();
  EXPECT_NE(program.Out().find("[earlier] <ZUser> .total"), std::string::npos) << program.Out();
  user.Send("PRIVMSG #room :.total");
  ASSERT_TRUE(user.WaitFor(kTotalReply, 30)) << program.Out();
}

// A channel that refuses colours (+c) gets plain text, said once.
TEST(IrcLive, ColourRefusingChannelGetsPlainText) {
  const fs::path dir = TestScratchDir("irc-live");
  InspIrcd ircd(dir / "ircd");
  IrcClient op(ircd.port(), "chanop");
  op.Join("#room");
  op.Send("MODE #room +c");
  op.Pump(0.5);
  Program program(dir, Url(ircd.port()), "ZUser");
  ASSERT_TRUE(program.WaitJoined()) << program.Err();
  ASSERT_TRUE(op.WaitFor("loaded by", 20)) << program.Out();
  program.Type(".total");
  ASSERT_TRUE(op.WaitFor(kTotalReply, 30));
  for (const std::string& line : op.Lines(":ZUser!")) {
    EXPECT_EQ(line.find('\x03'), std::string::npos) << line;
  }
  const std::string err = program.Err();
  const std::size_t first = err.find("refuses colours");
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find("refuses colours", first + 1), std::string::npos) << err;
}

// A line past the protocol's 512 bytes goes out in pieces, and a piece that
// begins with "." is part of what was said, never a command of its own:
// neither in the announcement of a file so named (hex colours, whose codes
// cut sooner) nor in a line the user typed. The echo of each piece comes
// back alone.
TEST(IrcLive, PiecesOfACutLineNeverRunAsCommands) {
  const fs::path dir = TestScratchDir("irc-live");
  InspIrcd ircd(dir / "ircd");
  IrcClient watcher(ircd.port(), "watcher");
  watcher.Join("#room");
  const fs::path music = dir / "music";
  fs::create_directories(music);
  fs::copy_file(fs::path(ZOLVA_APP_TEST_DATA) / "music" / "beta.mp3",
                music / ("q024z" + std::string(24, 'a') + ".trig pwned024.mp3"));
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string typed;
    std::string piece;  // what a later piece begins with
  } cases[] = {
      {"file", {"--irc-colours", "hex"}, ".play q024z", ".trig pwned024"},
      {"typed", {}, std::string(472, 'x') + ".trig typed-split", ".trig typed-split"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path here = dir / c.name;
    fs::create_directories(here);
    std::ofstream(here / "mp3.ini") << "[mp3dir]\nDIR=" << music.string() << "\n";
    Program program(here, Url(ircd.port()), "ZUser", "", c.options);
    ASSERT_TRUE(program.WaitJoined()) << program.Err();
    ASSERT_TRUE(program.WaitStarted()) << program.Out();
    program.Type(c.typed);
    ASSERT_TRUE(watcher.WaitFor("PRIVMSG #room :" + c.piece, 20))
        << "no piece begins with " << c.piece << "\n"
        << program.Out();
    // Time for the echo to come back and for a command to be answered.
    watcher.WaitFor("trig is now", 3);
    EXPECT_TRUE(watcher.Lines("trig is now").empty()) << program.Out();
    EXPECT_EQ(ReadFile(here / "mp3.ini").find("TRIG"), std::string::npos)
        << ReadFile(here / "mp3.ini");
    // The room shows the piece as a part of the user's line.
    EXPECT_NE(program.Out().find("<ZUser> \u2026" + c.piece), std::string::npos) << program.Out();
  }
}

// Straight to the server the program's room is a small IRC client: /me,
// /msg, /nick, //, and /quit, none of them a command of the program, which
// a line beginning with "." still is; a private message to the user shows
// in the room and runs nothing; an unknown /word is said, not sent.
TEST(IrcLive, RoomIsASmallIrcClient) {
  const fs::path dir = TestScratchDir("irc-live");
  // Without fake lag: InspIRCd would hold the QUIT behind the lines typed
  // before it longer than the program waits at its end.
  IrcdOptions options;
  options.connect =
      "timeout=\"60\" pingfreq=\"120\" sendq=\"262144\" recvq=\"8192\" fakelag=\"no\"";
  InspIrcd ircd(dir / "ircd", options);
  IrcClient watcher(ircd.port(), "watcher");
  watcher.Join("#room");
  Program program(dir, Url(ircd.port()), "ZUser");
  ASSERT_TRUE(program.WaitJoined()) << program.Err();
  ASSERT_TRUE(program.WaitStarted()) << program.Out();
  const struct {
    std::string typed;
    std::string heard;  // by the watcher; empty: nothing
    std::string shown;  // in the program's room
  } steps[] = {
      {"/me waves",
       "PRIVMSG #room :\x01"
       "ACTION waves\x01",
       "* ZUser waves"},
      {"/me .total",
       "PRIVMSG #room :\x01"
       "ACTION .total\x01",
       "* ZUser .total"},
      {"/msg watcher psst", "PRIVMSG watcher :psst", "-> *watcher* psst"},
      {"//etc is a folder", "PRIVMSG #room :/etc is a folder", "ZUser: /etc is a folder"},
      {"/bogus .total", "", "/bogus is not known"},
      {"/msg watcher", "", "/msg takes a nick and a line"},
      // The channel's echo would be the user's line: refused, in any case.
      {"/msg #room .total", "", "/msg sends to a nick, not a channel"},
      {"/msg #ROOM .total", "", "/msg sends to a nick, not a channel"},
      {".total", kTotalReply, "ZUser: .total"},
      {"/NICK ZedNew", " NICK :ZedNew", "the nick is now ZedNew"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.typed);
    program.Type(step.typed);
    if (!step.heard.empty()) {
      EXPECT_TRUE(watcher.WaitFor(step.heard, 10)) << program.Out();
    }
    EXPECT_TRUE(WaitUntil([&] { return program.Out().find(step.shown) != std::string::npos; }, 10))
        << program.Out();
  }
  // A private line to the user, a command's word or not, is only shown.
  watcher.Send("PRIVMSG ZedNew :.total");
  watcher.Send("NOTICE ZedNew :hello there");
  ASSERT_TRUE(WaitUntil(
      [&] { return program.Out().find("*watcher* hello there") != std::string::npos; }, 10))
      << program.Out();
  EXPECT_NE(program.Out().find("*watcher* .total"), std::string::npos) << program.Out();
  // What would reorder or hide the terminal's text shows as a space.
  watcher.Send(
      "PRIVMSG #room :left\xe2\x80\xaeright\xe2\x80\x8b"
      "end");
  watcher.Send(
      "PRIVMSG #room :\x01"
      "ACTION \xe2\x81\xa6isolated\x01");
  watcher.Send("PRIVMSG ZedNew :\xe2\x80\x8fprivate");
  ASSERT_TRUE(
      WaitUntil([&] { return program.Out().find("*watcher*  private") != std::string::npos; }, 10))
      << program.Out();
  EXPECT_NE(program.Out().find("<watcher> left right end"), std::string::npos) << program.Out();
  EXPECT_NE(program.Out().find("* watcher  isolated"), std::string::npos) << program.Out();
  for (const char* hidden : {"\xe2\x80\xae", "\xe2\x81\xa6", "\xe2\x80\x8b", "\xe2\x80\x8f"}) {
    EXPECT_EQ(program.Out().find(hidden), std::string::npos) << program.Out();
  }
  EXPECT_EQ(watcher.Lines(kTotalReply).size(), 1u) << "only the channel's .total is answered";
  EXPECT_TRUE(watcher.Lines("bogus").empty());
  // /quit sends QUIT with the reason and ends the program.
  program.Type("/quit off to bed");
  EXPECT_TRUE(watcher.WaitFor(":ZedNew!ZUser@127.0.0.1 QUIT :off to bed", 10)) << program.Err();
  EXPECT_EQ(program.child().Wait(10), 0) << program.Err();
}

// Every way to end the program sends QUIT first, so the channel hears it
// leave instead of a lost connection.
TEST(IrcLive, EveryEndSendsQuit) {
  const fs::path dir = TestScratchDir("irc-live");
  InspIrcd ircd(dir / "ircd");
  IrcClient watcher(ircd.port(), "watcher");
  watcher.Join("#room");
  const struct {
    const char* nick;
    std::function<void(Program&)> end;
  } ends[] = {
      {"EndInt", [](Program& p) { p.child().Signal(SIGINT); }},
      {"EndTerm", [](Program& p) { p.child().Signal(SIGTERM); }},
      {"EndInput", [](Program& p) { p.child().CloseInput(); }},
      {"EndExit", [](Program& p) { p.Type(".exit"); }},
  };
  std::vector<std::unique_ptr<Program>> programs;
  for (const auto& e : ends) {
    const fs::path here = dir / e.nick;
    fs::create_directories(here);
    programs.push_back(std::make_unique<Program>(here, Url(ircd.port()), e.nick));
  }
  for (std::size_t i = 0; i < programs.size(); ++i) {
    ASSERT_TRUE(programs[i]->WaitStarted(20, ends[i].nick)) << programs[i]->Out();
  }
  for (std::size_t i = 0; i < programs.size(); ++i) ends[i].end(*programs[i]);
  for (std::size_t i = 0; i < programs.size(); ++i) {
    SCOPED_TRACE(ends[i].nick);
    EXPECT_EQ(programs[i]->child().Wait(20), 0) << programs[i]->Err();
    const std::string from = ":" + std::string(ends[i].nick) + "!";
    const auto said = [&] {
      for (const std::string& line : watcher.Lines(" QUIT :Zolva MP3 D-Ivo ended")) {
        if (line.rfind(from, 0) == 0) return true;
      }
      return false;
    };
    const bool quit = WaitUntil(said, 5);
    EXPECT_TRUE(quit) << "no QUIT from " << ends[i].nick;
  }
}

}  // namespace
}  // namespace zolva::testing
