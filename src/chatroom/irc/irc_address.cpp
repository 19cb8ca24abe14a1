/*
 * Turns text from the user and the server into checked values: a channel URL into host, port, TLS
 * flag and channel, a pasted fingerprint into 32 bytes, a time tag into milliseconds. Each parser
 * checks a piece before it uses it and gives back either a complete value or a failure (nullopt
 * for times), never a half-filled one. The functions share no state and can be called in any
 * order. Base64 and the fingerprint writers go the other way, from bytes to text.
 */
#include "chatroom/irc/irc_address.h"

#include "util/text.h"

namespace zolva {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Days from 1970-01-01 to the given date. The year is counted from March, so that a leap day comes
// last and the month lengths before it follow one formula. For 1970-01-01: y becomes 1969, era 4,
// yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size, since size() - 2 would wrap around for input shorter than two bytes.
  // The casts to unsigned char keep bytes from 0x80 up from being sign-extended into their
  // neighbours' bits.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
  }
  // One byte left over fills two digits, its low bits padded with zeros: "M" (0x4D) gives indexes
  // 19 and 16, so "TQ==". Empty input meets neither branch and gives an empty string.
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
  }
  return out;
}

// The length and separator test comes first: it makes every fixed position read below lie inside
// the text.
std::optional<std::int64_t> ParseIrcTime(std::string_view v) {
  // YYYY-MM-DDThh:mm:ss[.sss]Z
  if (v.size() < 20 || v[4] != '-' || v[7] != '-' || v[10] != 'T' || v[13] != ':' || v[16] != ':' ||
      v.back() != 'Z') {
    return std::nullopt;
  }
  auto number = [&](std::size_t at, std::size_t digits) -> int {
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
      if (!IsDigit(v[i])) return -1;
      value = value * 10 + (v[i] - '0');
    }
    return value;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  // number() gives -1 for a non-digit, which these ranges refuse. Second 60 is let through for a
  // leap second and counts as the first second of the next minute.
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 60) {
    return std::nullopt;
  }
  int millis = 0;
  if (v.size() > 20) {
    // At most 30 characters leaves room for a fraction of one to nine digits between the '.' and
    // the 'Z'.
    if (v[19] != '.' || v.size() > 30) return std::nullopt;
    const std::string_view fraction = v.substr(20, v.size() - 21);
    if (fraction.empty()) return std::nullopt;
    // Digits after the third must still be digits but are cut off, not rounded. Shorter fractions
    // are scaled up below: ".5" gives 5, then 50, then 500.
    for (std::size_t i = 0; i < fraction.size(); ++i) {
      if (!IsDigit(fraction[i])) return std::nullopt;
      if (i < 3) millis = millis * 10 + (fraction[i] - '0');
    }
    for (std::size_t i = fraction.size(); i < 3; ++i) millis *= 10;
  }
  const std::int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return ((days * 24 + hour) * 60 + minute) * 60000 + second * 1000 + millis;
}

Result<IrcAddress> ParseIrcUrl(std::string_view url) {
  static constexpr char kBadPort[] = "the address's port is not a number from 1 to 65535";
  IrcAddress address;
  if (url.rfind("irc://", 0) == 0) {
    url.remove_prefix(6);
  } else if (url.rfind("ircs://", 0) == 0) {
    url.remove_prefix(7);
    address.tls = true;
    address.port = 6697;
  } else {
    return Failure{"an IRC address begins with irc:// or ircs://"};
  }
  // Without a slash, substr(0, npos) takes the whole rest as the host, and the empty channel is
  // refused further down.
  const std::size_t slash = url.find('/');
  std::string_view host_port = url.substr(0, slash);
  std::string_view channel = slash == std::string_view::npos ? "" : url.substr(slash + 1);
  // An IPv6 address holds colons itself, so its brackets are matched before any port is looked
  // for. Both branches leave host_port empty or starting at what follows the host, which the port
  // check then reads.
  if (!host_port.empty() && host_port.front() == '[') {  // [IPv6]:port
    const std::size_t close = host_port.find(']');
    if (close == std::string_view::npos) {
      return Failure{"the address's host lacks its ']'"};
    }
    address.host = std::string(host_port.substr(1, close - 1));
    host_port.remove_prefix(close + 1);
  } else {
    const std::size_t colon = host_port.find(':');
    address.host = std::string(host_port.substr(0, colon));
    host_port.remove_prefix(colon == std::string_view::npos ? host_port.size() : colon);
  }
  if (!host_port.empty()) {
    // Two to six characters mean a colon and one to five digits, so the sum below is at most 99999
    // and cannot overflow before the range check.
    if (host_port.front() != ':' || host_port.size() < 2 || host_port.size() > 6) {
      return Failure{kBadPort};
    }
    unsigned port = 0;
    for (char c : host_port.substr(1)) {
      if (!IsDigit(c)) {
        return Failure{kBadPort};
      }
      port = port * 10 + static_cast<unsigned>(c - '0');
    }
    if (port < 1 || port > 65535) {
      return Failure{kBadPort};
    }
    address.port = static_cast<std::uint16_t>(port);
  }
  if (address.host.empty()) {
    return Failure{"the address names no host"};
  }
  for (char c : address.host) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '@' || c == '?' || c == '#') {
      return Failure{"the address's host is not a host name"};
    }
  }
  // Just one leading mark is taken off, and one '#' is put back at the end: "%23mp3", "#mp3" and
  // "mp3" all give "#mp3", while "##mp3" keeps both of its marks.
  if (channel.rfind("%23", 0) == 0) {
    channel.remove_prefix(3);
  } else if (!channel.empty() && channel.front() == '#') {
    channel.remove_prefix(1);
  }
  if (channel.empty()) {
    return Failure{"the address names no channel (irc://HOST/CHANNEL)"};
  }
  for (char c : channel) {
    // No spaces, commas, controls or bell: they would end or split the name.
    if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == 0x07 || c == '%' || c == '/' ||
        c == '?') {
      return Failure{"the channel name holds a character IRC does not allow there"};
    }
  }
  // 49 bytes here, as the '#' added below makes the fiftieth.
  if (channel.size() > 49) {
    return Failure{"the channel name is longer than 50 characters"};
  }
  address.channel.assign(1, '#').append(channel);
  return address;
}

Result<std::vector<unsigned char>> ParseFingerprint(std::string_view hex) {
  static constexpr char kNotFingerprint[] = "expected the 64 hex digits of a SHA-256";
  // Spaces and line ends around it come with a paste.
  while (!hex.empty() && IsSpace(hex.front())) hex.remove_prefix(1);
  while (!hex.empty() && IsSpace(hex.back())) hex.remove_suffix(1);
  // The whole line of `openssl x509 -fingerprint`: "sha256 Fingerprint=AB:...",
  // in either case.
  if (const std::size_t equals = hex.find('='); equals != std::string_view::npos) {
    const std::string_view label = hex.substr(0, equals);
    // Other digests are recognised by their label just to give a more helpful reason than the
    // general one.
    if (SameNoCase(label, "sha1 Fingerprint") || SameNoCase(label, "md5 Fingerprint")) {
      return Failure{"that is not a SHA-256 fingerprint: take openssl's -sha256 one"};
    }
    if (!SameNoCase(label, "sha256 Fingerprint")) return Failure{kNotFingerprint};
    hex.remove_prefix(equals + 1);
  }
  std::vector<unsigned char> bytes;
  std::size_t i = 0;
  while (i < hex.size()) {
    // Colons are skipped between pairs, not inside one: "AB:CD" gives two bytes, but in "A:BC" the
    // colon is read as a low digit and refused.
    if (hex[i] == ':') {
      ++i;
      continue;
    }
    if (i + 1 >= hex.size()) return Failure{kNotFingerprint};
    const int high = HexValue(hex[i]);
    const int low = HexValue(hex[i + 1]);
    if (high < 0 || low < 0) return Failure{kNotFingerprint};
    bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    i += 2;
  }
  // Empty input also ends here, having produced no bytes.
  if (bytes.size() != 32) return Failure{kNotFingerprint};
  return bytes;
}

// Writes capitals with a colon between bytes, a form ParseFingerprint reads back to the same
// bytes.
std::string FingerprintText(const std::vector<unsigned char>& digest) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char byte : digest) {
    if (!out.empty()) out += ':';
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

// Starts with "; " because it is appended to a report that already gives the reason.
std::string PinAdvice(const std::vector<unsigned char>& digest) {
  if (digest.empty()) return std::string();
  return "; if it is your server's certificate, trust it with --irc-fingerprint " +
         FingerprintText(digest);
}

}  // namespace zolva
