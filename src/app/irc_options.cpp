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

#include "chatroom/irc/irc_message.h"
#include "util/clock.h"
#include "util/event_loop.h"

namespace zolva {

std::optional<IrcSettings> IrcSettingsFrom(const IrcCommandLine& options, const std::string& nick,
                                           std::string& problem) {
  IrcSettings settings;
  const Result<IrcAddress> address = ParseIrcUrl(options.url);
  if (!address) {
    problem = "--irc: " + address.reason();
    return std::nullopt;
  }
  settings.address = *address;
  if (!IsIrcNick(nick)) {
    problem = "--screen-name: \"" + nick + "\" is not an IRC nick";
    return std::nullopt;
  }
  settings.nick = nick;
  if (!options.password_file.empty()) {
    // The name is UTF-8 on every platform (Windows' narrow names are not).
    const std::u8string name(options.password_file.begin(), options.password_file.end());
    std::ifstream file(std::filesystem::path(name), std::ios::binary);
    if (!file) {
      problem = "--irc-password-file: cannot read " + options.password_file;
      return std::nullopt;
    }
    std::getline(file, settings.password);
    if (!settings.password.empty() && settings.password.back() == '\r') {
      settings.password.pop_back();
    }
  } else if (const char* password = std::getenv("ZOLVA_IRC_PASSWORD")) {
    settings.password = password;
  }
  for (char c : settings.password) {
    if (c == '\0' || c == '\r' || c == '\n') {
      problem = "the IRC password holds a line break";
      return std::nullopt;
    }
  }
  settings.account = options.account;
  if (!settings.account.empty() && settings.password.empty()) {
    problem = "--irc-account needs a password (ZOLVA_IRC_PASSWORD or --irc-password-file)";
    return std::nullopt;
  }
  for (char c : settings.account) {
    if (static_cast<unsigned char>(c) <= ' ') {
      problem = "--irc-account: the name holds a space or control character";
      return std::nullopt;
    }
  }
  if (!options.colours.empty() && options.colours != "palette" && options.colours != "hex") {
    problem = "--irc-colours: expected palette or hex";
    return std::nullopt;
  }
  settings.hex_colours = options.colours == "hex";
  settings.ca_file = options.ca_file;
  if (!options.fingerprint.empty()) {
    const auto pin = ParseFingerprint(options.fingerprint);
    if (!pin) {
      problem = "--irc-fingerprint: " + pin.reason();
      return std::nullopt;
    }
    settings.fingerprint = *pin;
  }
  if (!settings.address.tls && (!settings.ca_file.empty() || !settings.fingerprint.empty())) {
    problem = "--irc-ca and --irc-fingerprint need an ircs:// address";
    return std::nullopt;
  }
  return settings;
}

std::optional<IrcArguments> ParseIrcArguments(const std::vector<std::string>& args,
                                              std::string& problem) {
  IrcArguments out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    if (const std::size_t equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    if (name == "--diagnose") {
      if (value) {
        problem = "--diagnose takes no value";
        return std::nullopt;
      }
      out.diagnose = true;
      continue;
    }
    std::string* target = name == "--irc"                 ? &out.irc.url
                          : name == "--irc-password-file" ? &out.irc.password_file
                          : name == "--irc-account"       ? &out.irc.account
                          : name == "--irc-ca"            ? &out.irc.ca_file
                          : name == "--irc-fingerprint"   ? &out.irc.fingerprint
                          : name == "--irc-colours"       ? &out.irc.colours
                          : name == "--screen-name"       ? &out.nick
                                                          : nullptr;
    if (target == nullptr) {
      problem = "unknown option " + name;
      return std::nullopt;
    }
    if (!value) {
      if (i + 1 >= args.size()) {
        problem = name + " needs a value";
        return std::nullopt;
      }
      value = args[++i];
    }
    if (value->empty()) {
      problem = name + " needs a value";
      return std::nullopt;
    }
    if (!target->empty()) {
      problem = name + " is given twice";
      return std::nullopt;
    }
    *target = *value;
  }
  if (!out.irc.given()) {
    problem = "these options need --irc";
    return std::nullopt;
  }
  if (out.nick.empty()) out.nick = "ZolvaUser";
  return out;
}

}  // namespace zolva
