#pragma once
// The command line of the IRC link: its options, and the link's settings
// from them and the environment. The password never comes from the command
// line, which other users of the machine can read.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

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
  std::string colours;  // "palette" (also when empty) or "hex"
  bool given() const { return !url.empty(); }
};

// The options on CLI11's command line (the Linux exe).
void AddIrcOptions(CLI::App& cli, IrcCommandLine& options);

// The command line of an exe without CLI11 (Windows) when it serves IRC:
// "--irc URL", its companions, "--screen-name NICK" (default ZolvaUser) and
// "--diagnose"; "--name=value" too. nullopt with `problem` set for anything
// else, a missing or empty value, or an option given twice.
struct IrcArguments {
  IrcCommandLine irc;
  std::string nick;
  bool diagnose = false;
};
std::optional<IrcArguments> ParseIrcArguments(const std::vector<std::string>& args,
                                              std::string& problem);

// The settings for `nick`; nullopt with `problem` said when an option is
// wrong or the password file cannot be read.
std::optional<IrcSettings> IrcSettingsFrom(const IrcCommandLine& options, const std::string& nick,
                                           std::string& problem);

}  // namespace zolva
