// The sign-on's capabilities and SASL PLAIN, as text.
#include "chatroom/irc/irc_caps.h"

#include <gtest/gtest.h>

#include "chatroom/irc/irc_address.h"

namespace zolva {
namespace {

using namespace std::string_literals;

TEST(IrcCaps, ValuesRequestsAndSaslFromTheServersList) {
  const std::string_view offered =
      " multi-prefix sasl=EXTERNAL,PLAIN echo-message batch server-time";
  EXPECT_EQ(IrcCapValue(offered, "sasl"), "EXTERNAL,PLAIN");
  // An empty value means offered without one; a capability that is not offered gives no value at
  // all, as the next two checks show. "sas" must not match as a prefix of "sasl".
  EXPECT_EQ(IrcCapValue(offered, "batch"), "");
  EXPECT_FALSE(IrcCapValue(offered, "sas"));
  EXPECT_FALSE(IrcCapValue(offered, "message-tags"));
  // The request keeps its own order, not the server's, and leaves out multi-prefix.
  EXPECT_EQ(IrcCapRequest(offered, IrcSasl::kNotWanted), "echo-message server-time batch");
  EXPECT_EQ(IrcCapRequest(offered, IrcSasl::kWanted), "echo-message server-time batch sasl");
  EXPECT_EQ(IrcCapRequest(" multi-prefix", IrcSasl::kWanted), "");

  EXPECT_TRUE(IrcSaslPlainOffered(offered));
  // A bare "sasl" lists no mechanisms, so PLAIN counts as possible.
  EXPECT_TRUE(IrcSaslPlainOffered("sasl"));
  const Result<void> none = IrcSaslPlainOffered("echo-message");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.reason(), "the server offers no SASL sign-on");
  // PLAINX shows that a mechanism must match as a whole name.
  const Result<void> other = IrcSaslPlainOffered("sasl=EXTERNAL,PLAINX");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.reason(), "the server's SASL takes no PLAIN, only EXTERNAL,PLAINX");
}

TEST(IrcCaps, SaslPlainGoesInChunksOf400WithAPlusAfterAFullOne) {
  EXPECT_EQ(IrcSaslPlainChunks("me", "pw"), std::vector<std::string>{Base64("me\0me\0pw"s)});
  // 300 bytes of Base64 from 225: one full chunk, then "+".
  const std::string account(110, 'a');
  // 78 characters, so that 110 + 1 + 110 + 1 + 78 = 300 bytes, which Base64 turns into exactly
  // 400.
  const std::string password(300 - 2 - 220, 'p');
  const auto chunks = IrcSaslPlainChunks(account, password);
  const std::string payload = Base64(account + '\0' + account + '\0' + password);
  ASSERT_EQ(payload.size(), 400u);
  // A chunk of 400 tells the server that more follows, so the lone "+" is needed to end the
  // payload.
  EXPECT_EQ(chunks, (std::vector<std::string>{payload, "+"}));
  // Now 306 bytes make 408 characters: 400 and then 8. The short chunk ends the payload itself, so
  // no "+" follows.
  const auto longer = IrcSaslPlainChunks(account + "aaa", password);
  ASSERT_EQ(longer.size(), 2u);
  EXPECT_EQ(longer[0].size(), 400u);
  EXPECT_EQ(longer[0] + longer[1], Base64(account + "aaa\0"s + account + "aaa\0"s + password));
}

}  // namespace
}  // namespace zolva
