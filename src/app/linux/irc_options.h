#pragma once
// The command line of the IRC link: its options, and the link's settings
// from them and the environment. The password never comes from the command
// line, which other users of the machine can read.
#include <optional>
#include <string>

#include "chatroom/irc/irc_link.h"

namespace CLI {
class App;
}

namespace zolva {

struct IrcCommandLine {
  std::string url;
  std::string password_file;
  std::string account;
  std::string ca_file;
  std::string fingerprint;
  bool given() const { return !url.empty(); }
};

void AddIrcOptions(CLI::App& cli, IrcCommandLine& options);

// The settings for `nick`; nullopt with `problem` said when an option is
// wrong or the password file cannot be read.
std::optional<IrcSettings> IrcSettingsFrom(const IrcCommandLine& options, const std::string& nick,
                                           std::string& problem);

}  // namespace zolva
