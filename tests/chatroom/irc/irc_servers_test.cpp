// The program on the IRC servers people run beside InspIRCd: ngIRCd,
// ircd-hybrid and ircd-irc2, one of each shared by this program's tests.
#include "chatroom/irc/irc_servers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chatroom/irc/irc_more_servers.h"
#include "common/scratch_dir.h"

namespace zolva::testing {
namespace {

// One server of each kind for the whole program, started when a test first
// asks for it and stopped when the program ends.
NgIrcd& SharedNgIrcd() {
  static NgIrcd server(FreshScratchDir("irc-servers/ngircd"));
  return server;
}
IrcdHybrid& SharedHybrid() {
  static IrcdHybrid server(FreshScratchDir("irc-servers/hybrid"));
  return server;
}
IrcdIrc2& SharedIrc2() {
  static IrcdIrc2 server(FreshScratchDir("irc-servers/irc2"));
  return server;
}

// The program signs on, joins #room and answers .total there, seen by
// another client in the channel.
void SignOnAndAnswer(int port, const std::string& nick, const std::string& watcher_nick) {
  const fs::path dir = TestScratchDir("irc-servers");
  IrcClient watcher(port, watcher_nick);
  watcher.Join("#room");
  Program program(dir, Url(port), nick);
  ASSERT_TRUE(program.WaitJoined(30)) << program.Err();
  ASSERT_TRUE(watcher.WaitFor("loaded by: " + nick, 30)) << program.Out();
  program.Type(".total");
  EXPECT_TRUE(watcher.WaitFor(kTotalReply, 30)) << program.Out();
}

TEST(IrcServers, SignsOnAndAnswersOnNgIrcd) {
  ZOLVA_SKIP_UNLESS_UP(SharedNgIrcd());
  SignOnAndAnswer(SharedNgIrcd().port(), "ZolvaNg", "watchNg");
}

TEST(IrcServers, SignsOnAndAnswersOnHybrid) {
  ZOLVA_SKIP_UNLESS_UP(SharedHybrid());
  SignOnAndAnswer(SharedHybrid().port(), "ZolvaHy", "watchHy");
}

TEST(IrcServers, SignsOnAndAnswersOnIrc2) {
  ZOLVA_SKIP_UNLESS_UP(SharedIrc2());
  SignOnAndAnswer(SharedIrc2().port(), "ZolvaIr", "watchIr");
}

}  // namespace
}  // namespace zolva::testing
