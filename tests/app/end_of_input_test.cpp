// The terminal room's input ending (Ctrl-D, the end of a pipe): no one can
// command the program any more, so it ends at once, as the "X" button does.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/program_run.h"
#include "common/scratch_dir.h"

namespace zolva {
namespace {

namespace fs = std::filesystem;
using testing::GetLibrary;
using testing::Quote;
using testing::ReadAll;
using testing::WavData;

TEST(EndOfInput, EndsTheProgramAfterWhatWasTyped) {
  static constexpr struct {
    const char* what;
    const char* input;  // a shell command whose output is the program's input
    const char* heard;  // in the room before the end
  } kCases[] = {
      // Ends within the intro, before the program announces itself.
      {"nothing typed", "true", ""},
      // Typed once the main window is up (after the 2.5 s intro), with no
      // final Enter: the line is said and answered all the same.
      {"a last line", "sleep 4; printf .total", "total mp3s [3]"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = testing::TestScratchDir("app-end-of-input", c.what);
    // Bounded, so that a program that runs on fails instead of hanging.
    const std::string command =
        std::string("(") + c.input + ") | env -u DISPLAY timeout 30 " + Quote(ZOLVA_PROGRAM) +
        " --headless --ini " + Quote(GetLibrary().ini.string()) + " --audio " +
        Quote("wav:" + (dir / "out.wav").string()) + " >" + Quote((dir / "out").string()) + " 2>" +
        Quote((dir / "err").string());
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadAll(dir / "err");
    EXPECT_NE(ReadAll(dir / "out").find(c.heard), std::string::npos) << ReadAll(dir / "out");
    EXPECT_TRUE(WavData(dir / "out.wav"));  // the outputs closed as on every road to the end
  }
}

}  // namespace
}  // namespace zolva
