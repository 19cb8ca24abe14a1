// What the IRC link reads besides protocol lines: addresses, fingerprints,
// time tags, and the Base64 of its SASL sign-on.
#include "chatroom/irc/irc_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolva {
namespace {

// Every row goes through ParseIrcUrl: an accepted one must match in all four fields, a refused one
// must only carry a reason. The fingerprint checks after the table need no row.
TEST(IrcAddress, ParsesAndRefuses) {
  struct Case {
    const char* url;
    bool ok;
    bool tls;
    const char* host;
    int port;
    const char* channel;
  };
  // With no port in the URL the scheme picks it, 6667 or 6697. A channel written bare or as
  // %23room comes out as #room, and an IPv6 host loses its brackets. In refused rows the last four
  // columns are fillers that are not compared.
  static constexpr Case kCases[] = {
      {"irc://example.org/room", true, false, "example.org", 6667, "#room"},
      {"ircs://example.org/room", true, true, "example.org", 6697, "#room"},
      {"irc://127.0.0.1:7000/%23room", true, false, "127.0.0.1", 7000, "#room"},
      {"irc://[::1]:7000/#r", true, false, "::1", 7000, "#r"},
      {"http://example.org/room", false, false, "", 0, ""},
      {"irc://example.org", false, false, "", 0, ""},
      {"irc://example.org:0/room", false, false, "", 0, ""},
      {"irc://example.org:99999/room", false, false, "", 0, ""},
      {"irc://example.org:66x/room", false, false, "", 0, ""},
      {"irc://:6667/room", false, false, "", 0, ""},
      {"irc://h/a,b", false, false, "", 0, ""},
      {"irc://h/a b", false, false, "", 0, ""},
  };
  for (const Case& c : kCases) {
    const Result<IrcAddress> address = ParseIrcUrl(c.url);
    // Fatal on a mismatch, because the checks below read through address and need it to hold a
    // value.
    ASSERT_EQ(address.ok(), c.ok) << c.url;
    if (!c.ok) {
      EXPECT_FALSE(address.reason().empty());
      continue;
    }
    EXPECT_EQ(address->tls, c.tls);
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
    EXPECT_EQ(address->channel, c.channel);
  }
  const std::string hex(64, 'a');
  EXPECT_TRUE(ParseFingerprint(hex));
  std::string colons;
  // The first pair gets no colon, so this is 32 pairs with 31 colons between them.
  for (int i = 0; i < 32; ++i) colons += (i ? ":" : "") + std::string("AB");
  EXPECT_TRUE(ParseFingerprint(colons));
  EXPECT_FALSE(ParseFingerprint(hex.substr(2)));
  // Still 64 characters, so only the non-hex "g" can cause the refusal; the line before is 62
  // digits, one byte short.
  EXPECT_FALSE(ParseFingerprint(hex.substr(1) + "g"));
}

// What the refusal prints is what --irc-fingerprint takes, and so is the
// whole line openssl prints for it, in either of its spellings.
TEST(IrcAddress, FingerprintRoundTripsAndTakesOpensslsLine) {
  std::vector<unsigned char> digest(32);
  // Gives 7, 15, 23 and so on up to 255, which still fits a byte. All differ, so a swapped or
  // dropped byte would show.
  for (int i = 0; i < 32; ++i)
    digest[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i * 8 + 7);
  const std::string text = FingerprintText(digest);
  EXPECT_EQ(text.substr(0, 9), "07:0F:17:");
  for (const std::string& line : {text, "sha256 Fingerprint=" + text,
                                  "SHA256 Fingerprint=" + text + "\n", "  " + text + " "}) {
    const auto parsed = ParseFingerprint(line);
    ASSERT_TRUE(parsed) << line << ": " << parsed.reason();
    EXPECT_EQ(*parsed, digest) << line;
  }
  // 59 characters are 20 pairs and 19 colons, the length of a SHA-1 digest.
  const auto sha1 = ParseFingerprint("SHA1 Fingerprint=" + text.substr(0, 59));
  ASSERT_FALSE(sha1);
  EXPECT_NE(sha1.reason().find("-sha256"), std::string::npos);
  // The digest has the right length here, so the label alone must cause the refusal.
  EXPECT_FALSE(ParseFingerprint("md4 Fingerprint=" + text));
  EXPECT_NE(PinAdvice(digest).find("--irc-fingerprint " + text), std::string::npos);
}

TEST(IrcTime, ParsesServerTime) {
  EXPECT_EQ(ParseIrcTime("1970-01-01T00:00:01.500Z").value_or(-1), 1500);
  // The fraction may be absent. The date lies just past 29 February of a leap century year: 11,017
  // days of 86,400 s.
  EXPECT_EQ(ParseIrcTime("2000-03-01T00:00:00Z").value_or(-1), 951868800000);
  EXPECT_FALSE(ParseIrcTime("2000-13-01T00:00:00Z"));
  EXPECT_FALSE(ParseIrcTime("yesterday"));
}

TEST(IrcBase64, PadsEachTail) {
  EXPECT_EQ(Base64(""), "");
  EXPECT_EQ(Base64("f"), "Zg==");
  EXPECT_EQ(Base64("fo"), "Zm8=");
  EXPECT_EQ(Base64("foo"), "Zm9v");
  // The explicit length keeps the NULs, at which a plain C string would end.
  EXPECT_EQ(Base64(std::string("u\0u\0pw", 6)), "dQB1AHB3");
}

}  // namespace
}  // namespace zolva
