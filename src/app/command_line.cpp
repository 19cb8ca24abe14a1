#include "app/command_line.h"

#include <algorithm>
#include <optional>

#include "playback/audio_choice.h"

namespace zolva {
namespace {

using Kind = OptionSpec::Kind;
constexpr Platforms kLinux = Platforms::kLinux;
constexpr Platforms kBoth = Platforms::kBoth;
constexpr Platforms kWindows = Platforms::kWindows;

Result<void> CheckAudio(std::string_view value) {
  if (AudioChoice::Parse(value)) return {};
  return Failure{"expected auto, null or wav:FILE"};
}

// On Windows the screen name and the link's options serve IRC alone: the
// real chat client says who the user is.
const OptionSpec kOptions[] = {
    {"-h,--help", "", "print this help and exit", kBoth, Kind::kHelp,
     [](CommandLine& c) -> bool& { return c.help; }},
    {"--version", "", "print the version and exit", kBoth, Kind::kVersion,
     [](CommandLine& c) -> bool& { return c.version; }},
    {"--ini", "FILE",
     "settings file (default: mp3.ini beside the program where that folder is the user's, "
     "else in ~/.config/zolva-mp3-divo)",
     kLinux, Kind::kValue, nullptr, [](CommandLine& c) -> std::string& { return c.ini; }},
    {"--audio", "auto|null|wav:FILE", "audio output (default auto; scripts: null)", kLinux,
     Kind::kValue, nullptr, [](CommandLine& c) -> std::string& { return c.audio; }, CheckAudio},
    {"--cd-device", "DEV", "CD drive or .cue image (default: the drive)", kLinux, Kind::kValue,
     nullptr, [](CommandLine& c) -> std::string& { return c.cd_device; }},
    {"--screen-name", "NAME",
     "the user's screen name in the simulated chat client, and the nick on IRC (default "
     "ZolvaUser)",
     kBoth, Kind::kValue, nullptr, [](CommandLine& c) -> std::string& { return c.screen_name; },
     nullptr, "--irc", kWindows, "the nick on IRC (default ZolvaUser)"},
    {"--headless", "", "no windows; the terminal is the chat room", kLinux, Kind::kFlag,
     [](CommandLine& c) -> bool& { return c.headless; }},
    {"--script", "FILE|-", "run FILE (- for standard input) headless, JSON Lines trace on stdout",
     kLinux, Kind::kValue, nullptr, [](CommandLine& c) -> std::string& { return c.script; }},
    {"--virtual-clock", "", "waits take no real time; runs repeat exactly", kLinux, Kind::kFlag,
     [](CommandLine& c) -> bool& { return c.virtual_clock; }, nullptr, nullptr, "--script", kLinux},
    {"--diagnose", "",
     "report on the chat client, settings, music folder, audio and CD (with --irc: on the IRC "
     "channel), then exit; no windows",
     kBoth, Kind::kFlag, [](CommandLine& c) -> bool& { return c.diagnose; }},
    {"--irc", "URL",
     "serve an IRC channel: irc://HOST[:PORT]/CHANNEL or ircs://... (TLS); the password from "
     "ZOLVA_IRC_PASSWORD or --irc-password-file",
     kBoth, Kind::kValue, nullptr, [](CommandLine& c) -> std::string& { return c.irc.url; }},
    {"--irc-password-file", "FILE", "server or bouncer password: the file's first line", kBoth,
     Kind::kValue, nullptr, [](CommandLine& c) -> std::string& { return c.irc.password_file; },
     nullptr, "--irc", kWindows},
    {"--irc-account", "NAME", "sign on with SASL PLAIN as this account", kBoth, Kind::kValue,
     nullptr, [](CommandLine& c) -> std::string& { return c.irc.account; }, nullptr, "--irc",
     kWindows},
    {"--irc-ca", "FILE", "trust the CA certificates in FILE for ircs://", kBoth, Kind::kValue,
     nullptr, [](CommandLine& c) -> std::string& { return c.irc.ca_file; }, nullptr, "--irc",
     kWindows},
    {"--irc-fingerprint", "HEX",
     "trust the server certificate with this SHA-256 (hex, colons allowed)", kBoth, Kind::kValue,
     nullptr, [](CommandLine& c) -> std::string& { return c.irc.fingerprint; }, nullptr, "--irc",
     kWindows},
    {"--irc-colours", "palette|hex|none",
     "palette (the default): IRC's 99 colours, which every client shows; hex: hex colours "
     "(\\x04RRGGBB), which fewer clients show; none: plain text; either way only colours "
     "that read on dark and light backgrounds",
     kBoth, Kind::kValue, nullptr, [](CommandLine& c) -> std::string& { return c.irc.colours; },
     CheckIrcColours, "--irc", kWindows},
};

const OptionSpec* Find(std::string_view name, Platforms program) {
  for (const OptionSpec& o : kOptions) {
    if (!Includes(o.on, program)) continue;
    std::string_view names = o.names;
    for (;;) {
      const std::size_t comma = names.find(',');
      if (names.substr(0, comma) == name) return &o;
      if (comma == std::string_view::npos) break;
      names.remove_prefix(comma + 1);
    }
  }
  return nullptr;
}

// `text` in lines of at most `width` characters, split at spaces.
std::vector<std::string_view> Wrapped(std::string_view text, std::size_t width) {
  std::vector<std::string_view> lines;
  while (text.size() > width) {
    std::size_t cut = text.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) cut = text.find(' ');
    if (cut == std::string_view::npos) break;
    lines.push_back(text.substr(0, cut));
    text.remove_prefix(cut + 1);
  }
  lines.push_back(text);
  return lines;
}

}  // namespace

std::span<const OptionSpec> Options() { return kOptions; }

std::string LeftOutOptionReason(std::string_view arg) {
  if (arg == "--irc-password" || arg.starts_with("--irc-password=")) {
    return "--irc-password is not taken, since other users can read the arguments: give the "
           "password in ZOLVA_IRC_PASSWORD or as the first line of --irc-password-file FILE";
  }
  return {};
}

Result<CommandLine> ParseArguments(const std::vector<std::string>& args, Platforms program) {
  CommandLine out;
  std::vector<const OptionSpec*> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    if (const std::size_t equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    const OptionSpec* option = Find(name, program);
    if (const std::string reason = LeftOutOptionReason(name); !reason.empty()) {
      return Failure{reason};
    }
    if (option == nullptr) return Failure{"unknown option " + name};
    if (option->kind != Kind::kValue) {
      if (value) return Failure{name + " takes no value"};
      option->flag(out) = true;
      given.push_back(option);
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size()) return Failure{name + " needs a value"};
      value = args[++i];
    }
    if (value->empty()) return Failure{name + " needs a value"};
    if (std::find(given.begin(), given.end(), option) != given.end()) {
      return Failure{name + " is given twice"};
    }
    if (option->check) {
      if (const Result<void> checked = option->check(*value); !checked) {
        return Failure{name + ": " + checked.reason()};
      }
    }
    option->text(out) = *value;
    given.push_back(option);
  }
  for (const OptionSpec* option : given) {
    const std::string name(option->name());
    if ((option->kind == Kind::kHelp || option->kind == Kind::kVersion) && args.size() > 1) {
      return Failure{"one option at most with " + name};
    }
    if (Includes(option->needs_on, program) &&
        std::none_of(given.begin(), given.end(),
                     [&](const OptionSpec* o) { return o->name() == option->needs; })) {
      return Failure{name + " needs " + std::string(option->needs)};
    }
  }
  return out;
}

std::string HelpText(Platforms program, std::string_view more) {
  constexpr std::size_t kColumn = 30, kWidth = 100;
  std::string text = "Zolva MP3 D-Ivo: plays MP3s and CDs on chat commands in the ";
  text += program == Platforms::kLinux ? "(simulated) chat room\n" : "chat room\n";
  text += "usage: zolva-mp3-divo [OPTIONS]";
  text += program == Platforms::kLinux ? " [SUBCOMMAND]\n\nOptions:\n" : "\n\nOptions:\n";
  for (const OptionSpec& o : kOptions) {
    if (!Includes(o.on, program)) continue;
    std::string left = "  ";
    left += o.names;
    if (!o.value.empty()) (left += ' ') += o.value;
    std::string help(program == Platforms::kWindows && !o.windows_help.empty() ? o.windows_help
                                                                               : o.help);
    if (Includes(o.needs_on, program)) ((help += " (needs ") += o.needs) += ')';
    const std::vector<std::string_view> lines = Wrapped(help, kWidth - kColumn);
    if (left.size() + 1 > kColumn) {
      text += left + "\n";
      left.clear();
    }
    for (const std::string_view line : lines) {
      left.resize(kColumn, ' ');
      text += left;
      text += line;
      text += "\n";
      left.clear();
    }
  }
  text += more;
  return text;
}

}  // namespace zolva
