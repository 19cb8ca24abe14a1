#pragma once
// The options of both programs, each declared once: its names, the value it
// takes, its help line and the programs that take it. The Linux program reads
// them with CLI11 (linux/cli_options.cpp), the Windows one with
// ParseArguments; both --help texts are HelpText.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/irc_options.h"
#include "util/result.h"

namespace zolva {

inline constexpr char kVersionText[] = "zolva-mp3-divo 1.0.0";

// What the command line asks for; each default is what no option gives.
struct CommandLine {
  std::string ini;    // empty: mp3.ini beside the program
  std::string audio;  // empty: auto, or null for a script
  std::string cd_device;
  std::string screen_name = "ZolvaUser";
  bool headless = false;
  std::string script;
  bool virtual_clock = false;
  bool diagnose = false;
  bool help = false;
  bool version = false;
  IrcCommandLine irc;
};

// Which programs take an option.
enum class Platforms : unsigned { kNone = 0, kLinux = 1, kWindows = 2, kBoth = 3 };
constexpr bool Includes(Platforms set, Platforms one) {
  return (static_cast<unsigned>(set) & static_cast<unsigned>(one)) != 0;
}

struct OptionSpec {
  enum class Kind {
    kValue,   // takes a value, given once
    kFlag,    // takes none
    kHelp,    // answers and ends; on Windows alone
    kVersion  // the same
  };
  std::string_view names;  // "--ini", or "-h,--help"
  std::string_view value;  // what it takes, as help shows it ("FILE")
  std::string_view help;
  Platforms on;
  Kind kind;
  bool& (*flag)(CommandLine&) = nullptr;         // kFlag, kHelp, kVersion
  std::string& (*text)(CommandLine&) = nullptr;  // kValue
  Result<void> (*check)(std::string_view value) = nullptr;
  // Another option this one is refused without, on the programs named.
  std::string_view needs = {};
  Platforms needs_on = Platforms::kNone;
  // The help on Windows where it differs (no simulated client there).
  std::string_view windows_help = {};

  // The name it is known by ("--help" of "-h,--help").
  std::string_view name() const { return names.substr(names.rfind(',') + 1); }
};

// Every option of both programs, in the order help lists them.
std::span<const OptionSpec> Options();

// The options an exe without CLI11 (the Windows one) takes, as the Linux one
// takes them: "--name value" or "--name=value", a value never empty and given
// once, a flag without one, --help and --version alone. The failure says what
// is wrong in one line.
Result<CommandLine> ParseArguments(const std::vector<std::string>& args, Platforms program);

// Why `arg` is refused when it names an option the programs leave out on
// purpose (--irc-password: a password in the arguments is seen by every
// user of the machine), saying what to use instead; empty for any other.
std::string LeftOutOptionReason(std::string_view arg);

// The program's --help: its options from Options(), then `more`.
std::string HelpText(Platforms program, std::string_view more = {});

}  // namespace zolva
