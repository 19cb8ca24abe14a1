// The IRC options of an exe without CLI11 (the Windows one), and the
// settings made from them: whatever the command line holds, a wrong one is
// refused with a reason, never half taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/irc_options.h"
#include "common/scratch_dir.h"

namespace zolva {
namespace {

TEST(IrcArguments, TakesTheOptionsAndRefusesAnythingElse) {
  static const struct {
    std::vector<std::string> args;
    const char* problem;  // empty: taken
  } kCases[] = {
      {{"--irc", "irc://h/room"}, ""},
      {{"--irc=irc://h/room", "--screen-name=Nick", "--diagnose"}, ""},
      {{"--screen-name", "Nick", "--irc", "irc://h/room", "--irc-account", "acc"}, ""},
      {{"--screen-name", "Nick"}, "need --irc"},
      {{"--irc"}, "--irc needs a value"},
      {{"--irc="}, "--irc needs a value"},
      {{"--irc", "irc://h/a", "--irc", "irc://h/b"}, "given twice"},
      {{"--irc", "irc://h/room", "--diagnose=yes"}, "takes no value"},
      {{"--irc", "irc://h/room", "--help"}, "unknown option --help"},
      {{"--irc", "irc://h/room", "room"}, "unknown option room"},
      {{"--irc", "irc://h/room", "--irc-password", "secret"}, "unknown option --irc-password"},
  };
  for (const auto& c : kCases) {
    std::string problem;
    const auto parsed = ParseIrcArguments(c.args, problem);
    if (*c.problem == '\0') {
      EXPECT_TRUE(parsed) << c.args[0] << ": " << problem;
    } else {
      EXPECT_FALSE(parsed) << c.args[0];
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.args[0] << ": " << problem;
    }
  }
  std::string problem;
  const auto parsed = ParseIrcArguments({"--irc=irc://h:7000/%23room", "--diagnose"}, problem);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->nick, "ZolvaUser");
  EXPECT_TRUE(parsed->diagnose);
  const auto settings = IrcSettingsFrom(parsed->irc, parsed->nick, problem);
  ASSERT_TRUE(settings) << problem;
  EXPECT_EQ(settings->address.port, 7000);
  EXPECT_EQ(settings->address.channel, "#room");
  EXPECT_FALSE(settings->hex_colours);
  // The colours: the palette unless hex or none is asked for; nothing else is taken.
  const struct {
    const char* value;
    bool hex, none;
  } kColours[] = {{"palette", false, false}, {"hex", true, false}, {"none", false, true}};
  for (const auto& c : kColours) {
    const auto with = ParseIrcArguments({"--irc=irc://h/room", "--irc-colours", c.value}, problem);
    ASSERT_TRUE(with) << problem;
    const auto colours = IrcSettingsFrom(with->irc, with->nick, problem);
    ASSERT_TRUE(colours) << problem;
    EXPECT_EQ(colours->hex_colours, c.hex);
    EXPECT_EQ(colours->no_colours, c.none);
  }
  const auto wrong = ParseIrcArguments({"--irc=irc://h/room", "--irc-colours=rgb"}, problem);
  ASSERT_TRUE(wrong);
  EXPECT_FALSE(IrcSettingsFrom(wrong->irc, wrong->nick, problem));
  EXPECT_EQ(problem, "--irc-colours: expected palette, hex or none");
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
  std::string problem;
  const auto settings = IrcSettingsFrom(options, "Nick", problem);
  ASSERT_TRUE(settings) << problem;
  EXPECT_EQ(settings->password, "user/net:secret");
}

}  // namespace
}  // namespace zolva
