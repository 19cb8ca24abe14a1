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
  std::string url_problem;
  const auto address = ParseIrcUrl(options.url, url_problem);
  if (!address) {
    problem = "--irc: " + url_problem;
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
  if (!options.colours.empty() && options.colours != "palette" && options.colours != "hex" &&
      options.colours != "none") {
    problem = "--irc-colours: expected palette, hex or none";
    return std::nullopt;
  }
  settings.hex_colours = options.colours == "hex";
  settings.no_colours = options.colours == "none";
  settings.ca_file = options.ca_file;
  if (!options.fingerprint.empty()) {
    const auto pin = ParseFingerprint(options.fingerprint);
    if (!pin) {
      problem = "--irc-fingerprint: expected the 64 hex digits of a SHA-256";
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

bool DiagnoseIrc(const IrcSettings& settings, std::ostream& out, double seconds) {
  SteadyClock clock;
  EventLoop loop(clock);  // never run: the link's reports are read from its state
  IrcSettings once = settings;
  once.sign_on_timeout = std::min(once.sign_on_timeout, seconds);
  IrcLink::State seen;  // everything the link got to, kept over its resets
  std::string problem;
  {
    IrcLink link(once, loop, {});
    link.Start();
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
      const IrcLink::State now = link.state();
      seen.reached |= now.reached;
      seen.tls_verified |= now.tls_verified;
      if (now.signed_on) {
        seen.signed_on = true;
        seen.nick = now.nick;
        seen.echo = now.echo;
        seen.bouncer = now.bouncer;
      }
      if (now.joined) {
        seen.joined = true;
        break;
      }
      // The first fault ends the try: a diagnosis does not wait out retries.
      if (now.last_problem.find("; reconnecting") != std::string::npos) {
        problem = now.last_problem.substr(0, now.last_problem.find("; reconnecting"));
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!seen.joined && problem.empty()) problem = "no answer within the time allowed";
  }
  const IrcAddress& a = settings.address;
  const std::string where = a.host + ":" + std::to_string(a.port);
  out << "IRC server: " << (seen.reached ? "reached " : "not reached ") << where << "\n";
  if (a.tls) {
    out << "IRC TLS: " << (seen.tls_verified ? "certificate verified" : "not verified") << "\n";
  } else {
    out << "IRC TLS: not used (irc://)\n";
  }
  out << "IRC signed on: " << (seen.signed_on ? "as " + seen.nick : std::string("no")) << "\n";
  out << "IRC channel: " << (seen.joined ? "joined " : "not joined ") << a.channel << "\n";
  if (seen.signed_on) {
    out << "IRC your other lines: "
        << (seen.bouncer ? "relayed by the bouncer (commands from your own IRC client)"
            : seen.echo  ? "echoed by the server (echo-message)"
                         : "neither echoed nor relayed: only what you type in the program's room")
        << "\n";
  }
  if (!problem.empty()) out << "IRC problem: " << problem << "\n";
  out << "IRC: " << (seen.joined ? "ready, commands can be served" : "not ready") << "\n";
  out.flush();
  return seen.joined;
}

}  // namespace zolva
