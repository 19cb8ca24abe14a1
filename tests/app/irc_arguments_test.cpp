// The options of an exe without CLI11 (the Windows one), and the IRC
// settings made from them: whatever the command line holds, a wrong one is
// refused with a reason, never half taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/irc_options.h"
#include "common/scratch_dir.h"

namespace zolva {
namespace {

TEST(IrcArguments, TakesTheOptionsAndRefusesAnythingElse) {
  static const struct {
    std::vector<std::string> args;
    const char* problem;  // empty: taken
  } kCases[] = {
      {{}, ""},
      {{"--diagnose"}, ""},
      {{"-h"}, ""},
      {{"--irc", "irc://h/room"}, ""},
      {{"--irc=irc://h/room", "--screen-name=Nick", "--diagnose"}, ""},
      {{"--screen-name", "Nick", "--irc", "irc://h/room", "--irc-account", "acc"}, ""},
      {{"--screen-name", "Nick"}, "--screen-name needs --irc"},
      {{"--irc-colours", "hex"}, "--irc-colours needs --irc"},
      {{"--irc"}, "--irc needs a value"},
      {{"--irc="}, "--irc needs a value"},
      {{"--irc", "irc://h/a", "--irc", "irc://h/b"}, "given twice"},
      {{"--irc", "irc://h/room", "--diagnose=yes"}, "takes no value"},
      {{"--irc", "irc://h/room", "--help"}, "one option at most with --help"},
      {{"--diagnose", "--version"}, "one option at most with --version"},
      {{"--irc", "irc://h/room", "room"}, "unknown option room"},
      // A password in the arguments: its two roads instead.
      {{"--irc", "irc://h/room", "--irc-password", "secret"},
       "give the password in ZOLVA_IRC_PASSWORD or as the first line of --irc-password-file"},
      {{"--irc", "irc://h/room", "--irc-password=secret"}, "--irc-password is not taken"},
      // The Linux program's own options are not the Windows exe's.
      {{"--ini", "mp3.ini"}, "unknown option --ini"},
      {{"--headless"}, "unknown option --headless"},
  };
  for (const auto& c : kCases) {
    const std::string first = c.args.empty() ? "(none)" : c.args[0];
    const Result<CommandLine> parsed = ParseArguments(c.args, Platforms::kWindows);
    if (*c.problem == '\0') {
      EXPECT_TRUE(parsed) << first << ": " << parsed.reason();
    } else {
      ASSERT_FALSE(parsed) << first;
      EXPECT_NE(parsed.reason().find(c.problem), std::string::npos)
          << first << ": " << parsed.reason();
    }
  }
  const auto parsed =
      ParseArguments({"--irc=irc://h:7000/%23room", "--diagnose"}, Platforms::kWindows);
  ASSERT_TRUE(parsed) << parsed.reason();
  EXPECT_EQ(parsed->screen_name, "ZolvaUser");
  EXPECT_TRUE(parsed->diagnose);
  const auto settings = IrcSettingsFrom(parsed->irc, parsed->screen_name);
  ASSERT_TRUE(settings) << settings.reason();
  EXPECT_EQ(settings->address.port, 7000);
  EXPECT_EQ(settings->address.channel, "#room");
  EXPECT_FALSE(settings->hex_colours);
  // The colours: the palette unless hex or none is asked for; nothing else is taken.
  const struct {
    const char* value;
    bool hex, none;
  } kColours[] = {{"palette", false, false}, {"hex", true, false}, {"none", false, true}};
  for (const auto& c : kColours) {
    const auto with =
        ParseArguments({"--irc=irc://h/room", "--irc-colours", c.value}, Platforms::kWindows);
    ASSERT_TRUE(with) << with.reason();
    const auto colours = IrcSettingsFrom(with->irc, with->screen_name);
    ASSERT_TRUE(colours) << colours.reason();
    EXPECT_EQ(colours->hex_colours, c.hex);
    EXPECT_EQ(colours->no_colours, c.none);
  }
  const auto wrong =
      ParseArguments({"--irc=irc://h/room", "--irc-colours=rgb"}, Platforms::kWindows);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.reason(), "--irc-colours: expected palette, hex or none");
  IrcCommandLine rgb;
  rgb.url = "irc://h/room";
  rgb.colours = "rgb";
  const auto refused = IrcSettingsFrom(rgb, "Nick");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.reason(), "--irc-colours: expected palette, hex or none");
}

// Each program's help lists the options it takes, with their values, and
// none it does not.
TEST(IrcArguments, HelpListsEachProgramsOwnOptions) {
  for (const Platforms program : {Platforms::kLinux, Platforms::kWindows}) {
    const std::string help = HelpText(program);
    for (const OptionSpec& option : Options()) {
      std::string shown = "\n  ";
      shown += option.names;
      if (!option.value.empty()) (shown += ' ') += option.value;
      EXPECT_EQ(help.find(shown + ' ') != std::string::npos ||
                    help.find(shown + '\n') != std::string::npos,
                Includes(option.on, program))
          << shown << " in\n"
          << help;
    }
    // The Windows exe works with the real client, not the simulated one.
    if (program == Platforms::kWindows) {
      EXPECT_EQ(help.find("simulated"), std::string::npos) << help;
    }
    for (std::size_t end = 0, start = 0; (end = help.find('\n', start)) != std::string::npos;
         start = end + 1) {
      EXPECT_LE(end - start, 100u) << help.substr(start, end - start);
    }
  }
}

// The password file's name is UTF-8 wherever the exe runs: a name beyond
// ASCII is found, and only its first line is the password.
TEST(IrcArguments, PasswordFileWithAWideName) {
  const std::filesystem::path dir = testing::TestScratchDir("irc-arguments");
  const std::u8string name = u8"pässwört.txt";
  std::ofstream(dir / std::filesystem::path(name), std::ios::binary) << "user/net:secret\r\nmore\n";
  const std::u8string full = (dir / std::filesystem::path(name)).u8string();
  IrcCommandLine options;
  options.url = "irc://127.0.0.1/room";
  options.password_file = std::string(full.begin(), full.end());
  const auto settings = IrcSettingsFrom(options, "Nick");
  ASSERT_TRUE(settings) << settings.reason();
  EXPECT_EQ(settings->password, "user/net:secret");
}

}  // namespace
}  // namespace zolva
