#pragma once
// The IRC link's settings from its options (app/command_line.h) and the
// environment, and its diagnosis. The password never comes from the command
// line, which other users of the machine can read.
#include <iosfwd>
#include <string>
#include <string_view>

#include "chatroom/irc/irc_settings.h"
#include "chatroom/irc/irc_text.h"
#include "util/result.h"
#include "util/text.h"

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

// The title of the program's own room window: "#music on irc.example.net
// — Zolva MP3 D-Ivo" (the server the program talks to, a bouncer's too).
Text IrcRoomTitle(const IrcAddress& address);

// The form --irc-colours names: "palette" (or nothing), "hex" or "none". The
// one reading of the value: the options table checks with it, the settings
// are made from it.
Result<IrcColours> ParseIrcColours(std::string_view value);
// The same, as the options table checks it.
Result<void> CheckIrcColours(std::string_view value);

}  // namespace zolva
