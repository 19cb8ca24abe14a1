// The sign-on's nick against the replies the servers give, without a socket.
#include "chatroom/irc/irc_nick.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolva {
namespace {

TEST(IrcNick, VariantsStayWithinTheLimitAndCutAtACharacter) {
  struct Case {
    std::string nick;
    int variant;
    std::size_t limit;
    std::string want;
  };
  const std::vector<Case> kCases = {
      {"Zedd", 0, 0, "Zedd"},
      {"Zedd", 1, 0, "Zedd_"},
      {"Zedd", 2, 0, "Zedd_1"},
      {"ZolvaMusicLover", 0, 9, "ZolvaMusi"},
      {"ZolvaTake", 1, 9, "ZolvaTak_"},
      {"ZolvaTake", 2, 9, "ZolvaTa_1"},
      {"ZolvaTake", 12, 9, "ZolvaT_11"},
      {"Zo\xc3\xabla", 1, 4, "Zo_"},  // never half of "\xc3\xab"
      {"Zedd", 3, 2, "Z_2"},          // the ending wins, one character is kept
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(NickVariant(c.nick, c.variant, c.limit), c.want)
        << c.nick << " " << c.variant << " " << c.limit;
  }
}

// What ngIRCd, InspIRCd, ircd-hybrid and ircd-irc2 answer, in turn.
TEST(IrcNick, RefusalsLeadWithinTheServersLimit) {
  IrcNickChooser too_long("ZolvaMusicLover");
  ASSERT_EQ(too_long.Erroneous("Nickname too long, max. 9 characters"), IrcNickChooser::Next::kTry);
  EXPECT_EQ(too_long.nick(), "ZolvaMusi");
  ASSERT_EQ(too_long.Taken("ZolvaMusi", IrcCaseMapping::kRfc1459), IrcNickChooser::Next::kTry);
  EXPECT_EQ(too_long.nick(), "ZolvaMus_");
  too_long.Restart();
  EXPECT_EQ(too_long.nick(), "ZolvaMusi") << "the limit holds for the next sign-on";

  // Too long with no number said: NICKLEN, else the classic 9.
  IrcNickChooser told("ZolvaMusicLover");
  told.SetLimit(12);
  ASSERT_EQ(told.Erroneous("Erroneous Nickname: too long"), IrcNickChooser::Next::kTry);
  EXPECT_EQ(told.nick(), "ZolvaMusicLo");
  IrcNickChooser untold("ZolvaMusicLover");
  ASSERT_EQ(untold.Erroneous("Erroneous Nickname: too long"), IrcNickChooser::Next::kTry);
  EXPECT_EQ(untold.nick(), "ZolvaMusi");

  // hybrid and irc2 cut "ZolvaTake_" back to the taken "ZolvaTake".
  IrcNickChooser cut("ZolvaTake");
  ASSERT_EQ(cut.Taken("ZolvaTake", IrcCaseMapping::kRfc1459), IrcNickChooser::Next::kTry);
  EXPECT_EQ(cut.nick(), "ZolvaTake_");
  ASSERT_EQ(cut.Taken("zolvatake", IrcCaseMapping::kRfc1459), IrcNickChooser::Next::kTry);
  EXPECT_EQ(cut.nick(), "ZolvaTak_");
  ASSERT_EQ(cut.Taken("ZolvaTak_", IrcCaseMapping::kRfc1459), IrcNickChooser::Next::kTry);
  EXPECT_EQ(cut.nick(), "ZolvaTa_1");

  EXPECT_EQ(IrcNickChooser("Zed!").Erroneous("Erroneous Nickname"),
            IrcNickChooser::Next::kCharacter);

  IrcNickChooser taken("Zedd");
  IrcNickChooser::Next next = IrcNickChooser::Next::kTry;
  int tries = 0;
  while (next == IrcNickChooser::Next::kTry && tries < 100) {
    next = taken.Taken(taken.nick(), IrcCaseMapping::kAscii);
    ++tries;
  }
  EXPECT_EQ(next, IrcNickChooser::Next::kGiveUp);
  EXPECT_EQ(tries, 9) << "eight nicks after the wanted one";
}

}  // namespace
}  // namespace zolva
