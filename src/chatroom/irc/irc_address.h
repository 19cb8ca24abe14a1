#pragma once
// What the IRC link reads from its user and its peers besides protocol lines:
// the channel's address, a pinned certificate's fingerprint and the server's
// time tags, and the Base64 of the SASL sign-on. Portable code: no OS or
// network calls.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zolva {

struct IrcAddress {
  bool tls = false;
  std::string host;
  std::uint16_t port = 6667;
  std::string channel;  // with its '#'
};

// "irc://HOST[:PORT]/CHANNEL" (port 6667) or "ircs://..." (port 6697); the
// channel without its '#' or as "%23name". Fails with why it is not one.
Result<IrcAddress> ParseIrcUrl(std::string_view url);

// A SHA-256 fingerprint: 64 hex digits, colons between pairs allowed, or
// the whole line openssl prints ("sha256 Fingerprint=AB:CD:...").
Result<std::vector<unsigned char>> ParseFingerprint(std::string_view hex);
// A digest as --irc-fingerprint takes it: "AB:CD:...".
std::string FingerprintText(const std::vector<unsigned char>& digest);
// What a refused certificate's report adds: how to pin it, with its
// SHA-256; empty for no digest.
std::string PinAdvice(const std::vector<unsigned char>& digest);

// The protocol's time tag ("2024-05-01T12:00:00.123Z") in milliseconds
// since 1970; nullopt when malformed.
std::optional<std::int64_t> ParseIrcTime(std::string_view value);

// Standard Base64 with padding.
std::string Base64(std::string_view bytes);

}  // namespace zolva
