// Scripts on the virtual clock: lines said in the instant of a mode switch
// are answered in that instant, a long wait is one step, and a wait beyond
// the bound is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/program_run.h"
#include "common/scratch_dir.h"

namespace zolva {
namespace {

namespace fs = std::filesystem;
using testing::GetLibrary;
using testing::json;
using testing::RunProgram;
using testing::RunResult;

RunResult RunScript(const fs::path& dir, const std::string& script) {
  std::ofstream(dir / "script.txt") << script;
  return RunProgram(dir, {"--script", (dir / "script.txt").string(), "--virtual-clock", "--ini",
                          GetLibrary().ini.string(), "--cd-device", GetLibrary().cue.string()});
}

// The moment the room showed a line holding `text`; -1 when it never did.
double HeardAt(const RunResult& r, const std::string& text) {
  for (const json& e : r.events) {
    if (e.is_object() && e.value("event", "") == "room" &&
        e.value("text", "").find(text) != std::string::npos) {
      return e["t"].get<double>();
    }
  }
  return -1;
}

TEST(VirtualClock, LinesSaidWithASwitchAreAnsweredInItsInstant) {
  const fs::path dir = testing::TestScratchDir("app-virtual-clock");
  const RunResult r = RunScript(dir,
                                "+3\nZolvaUser: .cd\nZolvaUser: .len\n"
                                "+1\nZolvaUser: .mp3\nZolvaUser: .total\n"
                                "+1\nZolvaUser: .cd\nZolvaUser: .sup Bo\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  static constexpr struct {
    const char* answer;
    double at;
  } kAnswers[] = {{"00:02", 3.0}, {"total mp3s [3]", 4.0}, {"Bo Sup Dawg", 5.0}};
  for (const auto& a : kAnswers) EXPECT_EQ(HeardAt(r, a.answer), a.at) << a.answer;
}

TEST(VirtualClock, ADayIsOneStepAndWaitsBeyondTheBoundAreRefused) {
  const fs::path dir = testing::TestScratchDir("app-virtual-clock");
  const auto started = std::chrono::steady_clock::now();
  const RunResult day = RunScript(dir, "+3\n+86400\nZolvaUser: .total\n");
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(day.exit_code, 0) << day.err;
  EXPECT_EQ(HeardAt(day, "total mp3s [3]"), 86403.0);
  std::printf("a run waiting a day took %.0f ms\n",
              std::chrono::duration<double, std::milli>(took).count());

  for (const char* script : {"+1e308\n", "+9999999\nZolvaUser: .total\n+2\n"}) {
    const RunResult r = RunScript(dir, script);
    EXPECT_EQ(r.exit_code, 2) << script;
    EXPECT_EQ(r.out, "") << script;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
}  // namespace zolva
