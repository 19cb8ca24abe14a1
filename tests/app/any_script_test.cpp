// Names and folders of any script through the whole Linux program: the
// simulated client and mp3.ini carry UTF-8, so the user's own name of any
// script is obeyed and announced whole, a lookalike of it never, and a folder
// of any script is listed, stored and listed again at the next start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/program_run.h"
#include "common/scratch_dir.h"

namespace zolva {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using testing::ReadAll;

using testing::RunResult;

// Whether the room showed `text` said by `speaker`.
bool Heard(const RunResult& r, const std::string& speaker, const std::string& text) {
  for (const json& e : r.events) {
    if (e.is_object() && e.value("event", "") == "room" && e["speaker"] == speaker &&
        e["text"] == text) {
      return true;
    }
  }
  return false;
}

// The program in scripted mode on the virtual clock, mp3.ini in `dir`.
RunResult RunScript(const fs::path& dir, const std::string& script,
                    const std::string& screen_name) {
  std::ofstream(dir / "script.txt") << script;
  return testing::RunProgram(dir,
                             {"--script", (dir / "script.txt").string(), "--virtual-clock", "--ini",
                              (dir / "mp3.ini").string(), "--screen-name", screen_name});
}

fs::path MusicFolder(const fs::path& dir, const std::string& name, int files) {
  const fs::path folder = dir / name;
  fs::create_directories(folder);
  for (int i = 0; i < files; ++i) std::ofstream(folder / ("song " + std::to_string(i) + ".mp3"));
  return folder;
}

constexpr char kTotal[] = "• Zolva MP3 D-Ivo • total mp3s [2]";

// Whose ".total" is answered: the signed-on user's own name only, whatever its
// script; a name that merely looks like it (fullwidth, accented, Cyrillic or
// Greek letters for Latin ones) is someone else.
TEST(AnyScript, OnlyTheUsersExactNameIsObeyedAndAnnouncedWhole) {
  static constexpr struct {
    const char* user;
    const char* speaker;
    bool obeyed;
  } kCases[] = {
      {"Иван", "Иван", true},
      {"李小龍", "李小龍", true},
      {"Ζολβα", "Ζολβα", true},
      {"Zolvaŭser", "Zolvaŭser", true},
      {"ZolvaUser", "ＺolvaUser", false},  // fullwidth Z
      {"ZolvaUser", "ZōlvaUser", false},
      {"ZolvaUser", "ZolvaUşer", false},
      {"Иван", "Ивaн", false},            // a Latin a
      {"ZolvaUser", "ZοlvaUser", false},  // a Greek omicron
  };
  const fs::path dir = testing::TestScratchDir("app-any-script");
  const fs::path music = MusicFolder(dir, "music", 2);
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.user) + " / " + c.speaker);
    std::ofstream(dir / "mp3.ini") << "[mp3dir]\nDIR=" << music.string() << "\n";
    const RunResult r = RunScript(
        dir, std::string("+3\n") + c.speaker + ": .total\n+1\n" + c.speaker + ": .exit\n+5\n",
        c.user);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(Heard(r, c.user, std::string("• loaded by: ") + c.user)) << r.out;
    EXPECT_EQ(Heard(r, c.user, kTotal), c.obeyed) << r.out;
    // ".exit" ends through the outro only when it is the user's.
    EXPECT_EQ(r.out.find("\"how\":\"outro\"") != std::string::npos, c.obeyed) << r.out;
  }
}

TEST(AnyScript, AFolderOfAnyScriptIsListedStoredAndListedAgainAtTheNextStart) {
  const fs::path dir = testing::TestScratchDir("app-any-script");
  const fs::path music = MusicFolder(dir, "Музыка 音楽", 2);
  std::ofstream(dir / "mp3.ini") << "[mp3dir]\nDIR=" << (dir / "nowhere").string() << "\n";

  const RunResult first =
      RunScript(dir, "+3\nИван: .dir " + music.string() + "\n+1\nИван: .total\n", "Иван");
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_TRUE(Heard(first, "Иван", "• Zolva MP3 D-Ivo dir is " + music.string() + " •"))
      << first.out;
  EXPECT_TRUE(Heard(first, "Иван", kTotal)) << first.out;
  EXPECT_NE(ReadAll(dir / "mp3.ini").find("DIR=" + music.string() + "\n"), std::string::npos)
      << ReadAll(dir / "mp3.ini");

  const RunResult next = RunScript(dir, "+3\nИван: .total\n", "Иван");
  ASSERT_EQ(next.exit_code, 0) << next.err;
  EXPECT_TRUE(Heard(next, "Иван", kTotal)) << next.out;
}

// An earlier build wrote mp3.ini in Windows-1252: its folder still reads.
TEST(AnyScript, AWindows1252SettingsFileFromAnEarlierBuildStillReads) {
  const fs::path dir = testing::TestScratchDir("app-any-script");
  const fs::path music = MusicFolder(dir, "Müsik für Zølva", 2);
  std::ofstream(dir / "mp3.ini") << "[mp3dir]\nDIR=" << dir.string()
                                 << "/M\xFCsik f\xFCr Z\xF8lva\n";
  const RunResult r = RunScript(dir, "+3\nZolvaUser: .total\n", "ZolvaUser");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(Heard(r, "ZolvaUser", kTotal)) << r.out;
}

}  // namespace
}  // namespace zolva
