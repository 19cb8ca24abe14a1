// The terminal room: the real binary headless, its room typed on standard
// input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/scratch_dir.h"
#include "program_run.h"

namespace zolva {
namespace {

namespace fs = std::filesystem;
using testing::GetLibrary;
using testing::Quote;
using testing::ReadAll;
using testing::WavData;

// The terminal room: 2,000 lines pasted at once are each answered, though
// the room keeps only 500 lines.
TEST(TerminalRoom, EveryPastedLineIsAnswered) {
  const fs::path dir = testing::TestScratchDir("app-terminal");
  fs::copy_file(GetLibrary().ini, dir / "mp3.ini");
  {
    std::ofstream paste(dir / "paste.txt");
    for (int i = 0; i < 2000; ++i) paste << ".sup x\n";
  }
  // Typed once the main window is up (after the 2.5 s intro), then ".exit".
  const std::string command = "(sleep 4; cat " + Quote((dir / "paste.txt").string()) +
                              "; sleep 4; echo .exit) | env -u DISPLAY " + Quote(ZOLVA_PROGRAM) +
                              " --headless --audio null --ini " +
                              Quote((dir / "mp3.ini").string()) + " >" +
                              Quote((dir / "out").string()) + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string out = ReadAll(dir / "out");
  int answered = 0;
  for (std::size_t at = out.find("x Sup Dawg"); at != std::string::npos;
       at = out.find("x Sup Dawg", at + 1)) {
    ++answered;
  }
  EXPECT_EQ(answered, 2000);
}

// Ctrl-C in the terminal room ends the program the orderly way too.
TEST(TerminalRoom, InterruptClosesTheOutputs) {
  const fs::path dir = testing::TestScratchDir("app-terminal");
  fs::copy_file(GetLibrary().ini, dir / "mp3.ini");
  const fs::path wav = dir / "played.wav";
  const std::string command =
      "cd " + Quote(dir.string()) + " && rm -f in && mkfifo in && { " + Quote(ZOLVA_PROGRAM) +
      " --headless --ini mp3.ini --audio wav:played.wav <in >out 2>err & p=$!; exec 3>in;"
      " sleep 3.5; echo '.play beta' >&3; sleep 1; kill -INT $p; wait $p; }";
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadAll(dir / "err");
  const std::optional<std::string> played = WavData(wav);
  ASSERT_TRUE(played) << ReadAll(dir / "out");
  EXPECT_GT(played->size(), 0u);
}

}  // namespace
}  // namespace zolva
