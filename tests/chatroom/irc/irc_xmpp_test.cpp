// The program in an XMPP room through bitlbee: one Prosody and one bitlbee
// of the test's own on 127.0.0.1 for the whole program, a stranger (bob) and
// the user's own second XMPP client in the room, the program headless.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "chatroom/irc/irc_servers.h"
#include "chatroom/irc/xmpp_servers.h"
#include "common/scratch_dir.h"

namespace zolva::testing {
namespace {

constexpr char kRoom[] = "music@conference.localhost";

class XmppRoom : public ::testing::Test {
 protected:
  struct World {
    explicit World(const fs::path& dir) : prosody(dir / "prosody"), bitlbee(dir / "bitlbee") {
      for (const char* user : {"alice", "bob", "carol"})
        prosody.Register(user, "xmpp-" + std::string(user));
      // alice has the room join as she signs on; carol joins it herself.
      bitlbee.AddUser("alice", "bee-alice", "alice@localhost", "xmpp-alice", prosody.port(), kRoom,
                      "#music", Bitlbee::AutoJoin::kOn);
      bitlbee.AddUser("carol", "bee-carol", "carol@localhost", "xmpp-carol", prosody.port(), kRoom,
                      "#music", Bitlbee::AutoJoin::kOff);
      bob = std::make_unique<XmppParticipant>(dir, prosody.port(), "bob@localhost", "xmpp-bob",
                                              kRoom, "bob");
      // alice's phone: her own XMPP account, her nick.
      phone = std::make_unique<XmppParticipant>(dir, prosody.port(), "alice@localhost",
                                                "xmpp-alice", kRoom, "alice");
    }
    Prosody prosody;
    Bitlbee bitlbee;
    std::unique_ptr<XmppParticipant> bob, phone;
  };
  // A server that does not start fails every case with its own words.
  static void SetUpTestSuite() {
    try {
      world_ = new World(FreshScratchDir("irc-xmpp/servers"));
    } catch (const std::exception& e) {
      world_failure_ = e.what();
    }
  }
  void SetUp() override {
    // A fatal failure here skips the case's body.
    if (world_ == nullptr) FAIL() << "the servers did not start: " << world_failure_;
  }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
  }
  std::string Url() const {
    return "irc://127.0.0.1:" + std::to_string(world_->bitlbee.port()) + "/music";
  }
  static World* world_;
  static std::string world_failure_;
};
XmppRoom::World* XmppRoom::world_ = nullptr;
std::string XmppRoom::world_failure_;

bool WaitReport(Program& program, const std::string& report, double seconds = 30) {
  return WaitUntil([&] { return program.Err().find(report) != std::string::npos; }, seconds);
}

// An XMPP login slower than the link's waits: the start-up lines wait for
// the room, with the room joined by bitlbee at sign-on (alice) and by the
// program's JOIN, refused while the account is offline (carol). They, and
// every answer, reach XMPP users as plain text, never colour digits.
TEST_F(XmppRoom, SlowLoginStartsInPlainTextAndOnlyTheUserCommands) {
  XmppParticipant& bob = *world_->bob;
  for (const std::string nick : {"alice", "carol"}) {
    SCOPED_TRACE(nick);
    const fs::path dir = TestScratchDir("irc-xmpp", nick);
    const std::size_t loaded = bob.Count("loaded by: " + nick);
    world_->prosody.Freeze();
    Program program(dir, Url(), nick, "bee-" + nick);
    const bool signed_on = WaitReport(program, "signed on to", 30);
    // Longer than the link's 2.5 s of waiting for modes and joins.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    world_->prosody.Thaw();
    ASSERT_TRUE(signed_on) << program.Err();
    ASSERT_TRUE(bob.WaitFor("loaded by: " + nick, loaded + 1, 60)) << program.Err();
    EXPECT_EQ(Occurrences(program.Err(), "the server is bitlbee"), 1u) << program.Err();
    if (nick == "carol") {
      EXPECT_NE(program.Err().find("account offline"), std::string::npos) << program.Err();
    }
    const auto lines = bob.Lines();
    const auto banner = std::find_if(lines.rbegin(), lines.rend(), [&](const std::string& l) {
      return l.rfind(nick + "\t", 0) == 0 && l.find("Made by") != std::string::npos;
    });
    ASSERT_NE(banner, lines.rend());
    // A colour code's digits would sit between the letters.
    EXPECT_NE(banner->find("\t• Zolva MP3 D-Ivo • Made by"), std::string::npos) << *banner;
    EXPECT_EQ(bob.Count("\t• loaded by: " + nick), loaded + 1);
  }

  // bob's .total runs nothing; alice's phone's does, once.
  const std::size_t loaded = bob.Count("loaded by: alice");
  Program program(TestScratchDir("irc-xmpp", "commands"), Url(), "alice", "bee-alice");
  ASSERT_TRUE(bob.WaitFor("loaded by: alice", loaded + 1, 60)) << program.Err();
  const std::size_t before = bob.Count(kTotalReply);
  bob.Say(".total");
  ASSERT_TRUE(
      WaitUntil([&] { return program.Out().find("\n<bob> .total") != std::string::npos; }, 20))
      << program.Out();
  world_->phone->Say(".total");
  ASSERT_TRUE(bob.WaitFor(kTotalReply, before + 1, 30)) << program.Out();
  const auto replies = bob.Lines();
  EXPECT_NE(replies.back().find("alice\t• Zolva MP3 D-Ivo • total mp3s [3]"), std::string::npos)
      << replies.back();
  // Lines go out a second or two apart: a second answer would have come.
  std::this_thread::sleep_for(std::chrono::seconds(4));
  EXPECT_EQ(bob.Count(kTotalReply), before + 1);
}

// The room's history (alice's own .total from her phone among it) comes
// back as the program joins: shown, never run.
TEST_F(XmppRoom, HistoryNeverRuns) {
  world_->phone->Say(".total");
  world_->bob->Say("history ends here");
  ASSERT_TRUE(world_->bob->WaitFor("history ends here", 1, 20));
  const std::size_t before = world_->bob->Count(kTotalReply);
  Program program(TestScratchDir("irc-xmpp"), Url(), "alice", "bee-alice");
  ASSERT_TRUE(program.WaitStarted(60)) << program.Err();
  ASSERT_TRUE(WaitUntil(
      [&] { return program.Out().find("[earlier] <bob> history ends here") != std::string::npos; },
      20))
      << "the history was replayed\n"
      << program.Out();
  EXPECT_NE(program.Out().find("[earlier] <alice> .total"), std::string::npos) << program.Out();
  std::this_thread::sleep_for(std::chrono::seconds(4));
  EXPECT_EQ(world_->bob->Count(kTotalReply), before) << program.Out();
}

// --diagnose --irc tells what holds on bitlbee, also where the room's
// channel is refused while the XMPP login goes on (carol).
TEST_F(XmppRoom, DiagnosisTellsOfBitlbee) {
  for (const std::string nick : {"alice", "carol"}) {
    SCOPED_TRACE(nick);
    const fs::path dir = TestScratchDir("irc-xmpp", nick);
    world_->prosody.Freeze();
    Child diagnose({ZOLVA_PROGRAM, "--diagnose", "--audio", "null", "--ini", MusicIni().string(),
                    "--irc", Url(), "--screen-name", nick},
                   dir / "out.txt", dir / "err.txt", {"ZOLVA_IRC_PASSWORD=bee-" + nick},
                   /*stdin_pipe=*/false, /*user=*/"", dir);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    world_->prosody.Thaw();
    EXPECT_EQ(diagnose.Wait(60), 0) << ReadFile(dir / "out.txt");
    const std::string out = ReadFile(dir / "out.txt");
    for (const char* said :
         {"IRC channel: joined #music\n",
          "IRC your other lines: relayed by bitlbee under your nick (commands from your own XMPP "
          "clients",
          "IRC gateway: bitlbee", "IRC: ready, commands can be served\n"}) {
      EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;
    }
    EXPECT_EQ(out.find("neither echoed nor relayed"), std::string::npos) << out;
    EXPECT_EQ(out.find("IRC problem"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace zolva::testing
