#include "app/irc_options.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <thread>
#include <vector>

#include "chatroom/irc/irc_link.h"
#include "chatroom/irc/irc_message.h"
#include "chatroom/irc/irc_text.h"
#include "util/clock.h"
#include "util/event_loop.h"

namespace zolva {

Text IrcRoomTitle(const IrcAddress& address) {
  return FromUtf8(address.channel) + u" on " + FromUtf8(address.host) + u" \u2014 Zolva MP3 D-Ivo";
}

Result<IrcColours> ParseIrcColours(std::string_view value) {
  if (value.empty() || value == "palette") return IrcColours::kCodes;
  if (value == "hex") return IrcColours::kHex;
  if (value == "none") return IrcColours::kPlain;
  return Failure{"expected palette, hex or none"};
}

Result<void> CheckIrcColours(std::string_view value) {
  if (const Result<IrcColours> colours = ParseIrcColours(value); !colours) {
    return colours.failure();
  }
  return {};
}

Result<IrcSettings> IrcSettingsFrom(const IrcCommandLine& options, const std::string& nick) {
  IrcSettings settings;
  const Result<IrcAddress> address = ParseIrcUrl(options.url);
  if (!address) return Failure{"--irc: " + address.reason()};
  settings.address = *address;
  if (!IsIrcNick(nick)) {
    return Failure{"--screen-name: \"" + IrcTextForTerminal(nick, 64) + "\" is not an IRC nick"};
  }
  settings.nick = nick;
  if (!options.password_file.empty()) {
    // The name is UTF-8 on every platform (Windows' narrow names are not).
    const std::u8string name(options.password_file.begin(), options.password_file.end());
    const std::string said = "--irc-password-file: " + options.password_file;
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::path(name), error)) {
      return Failure{said + " is a folder, not a file holding the password"};
    }
    std::ifstream file(std::filesystem::path(name), std::ios::binary);
    if (!file) return Failure{"--irc-password-file: cannot read " + options.password_file};
    // Only the first line is read, and no more of it than a password takes
    // (what one PASS line can carry): a device or pipe may never end.
    constexpr std::size_t kMaxPasswordBytes = 500;
    std::string start(kMaxPasswordBytes + 2, '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    if (file.bad()) return Failure{"--irc-password-file: cannot read " + options.password_file};
    start.resize(static_cast<std::size_t>(file.gcount()));
    const std::size_t end = start.find('\n');
    settings.password = start.substr(0, end);
    if (!settings.password.empty() && settings.password.back() == '\r') {
      settings.password.pop_back();
    }
    if (settings.password.size() > kMaxPasswordBytes) {
      return Failure{said + ": its first line is longer than " + std::to_string(kMaxPasswordBytes) +
                     " bytes, too long for a password"};
    }
  } else if (const char* password = std::getenv("ZOLVA_IRC_PASSWORD")) {
    settings.password = password;
  }
  for (char c : settings.password) {
    if (c == '\0' || c == '\r' || c == '\n') return Failure{"the IRC password holds a line break"};
  }
  settings.account = options.account;
  if (!settings.account.empty() && settings.password.empty()) {
    return Failure{"--irc-account needs a password (ZOLVA_IRC_PASSWORD or --irc-password-file)"};
  }
  for (char c : settings.account) {
    if (static_cast<unsigned char>(c) <= ' ') {
      return Failure{"--irc-account: the name holds a space or control character"};
    }
  }
  // Refused by the options table already; a caller that fills the options
  // itself hears it here.
  const Result<IrcColours> colours = ParseIrcColours(options.colours);
  if (!colours) return Failure{"--irc-colours: " + colours.reason()};
  settings.hex_colours = *colours == IrcColours::kHex;
  settings.no_colours = *colours == IrcColours::kPlain;
  settings.ca_file = options.ca_file;
  if (!options.fingerprint.empty()) {
    const auto pin = ParseFingerprint(options.fingerprint);
    if (!pin) return Failure{"--irc-fingerprint: " + pin.reason()};
    settings.fingerprint = *pin;
  }
  if (!settings.address.tls && (!settings.ca_file.empty() || !settings.fingerprint.empty())) {
    return Failure{"--irc-ca and --irc-fingerprint need an ircs:// address"};
  }
  return settings;
}

}  // namespace zolva
