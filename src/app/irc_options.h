#pragma once
// The IRC link's settings from its options (app/command_line.h) and the
// environment, and its diagnosis. The password never comes from the command
// line, which other users of the machine can read.
#include <iosfwd>
#include <string>
#include <string_view>

#include "chatroom/irc/irc_settings.h"
#include "util/result.h"

namespace zolva {

struct IrcCommandLine {
  std::string url;
  std::string password_file;
  std::string account;
  std::string ca_file;
  std::string fingerprint;
  std::string colours;  // "palette" (also when empty), "hex" or "none"
  bool given() const { return !url.empty(); }
};

// The settings for `nick`, or why an option is wrong or the password file
// cannot be read.
Result<IrcSettings> IrcSettingsFrom(const IrcCommandLine& options, const std::string& nick);

// "palette" or "hex", as --irc-colours takes them.
Result<void> CheckIrcColours(std::string_view value);

// Signs on once and reports the server reached, TLS verified, the nick, the
// channel joined and whether the user's other lines reach the program (echo
// or a bouncer's relay). True only when the channel was joined, so commands
// can be served; waits at most `seconds`.
bool DiagnoseIrc(const IrcSettings& settings, std::ostream& out, double seconds = 20);

}  // namespace zolva
