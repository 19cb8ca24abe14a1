// "--audio wav:FILE" through the whole Linux program: the file holds what was
// played, at the pace of the program's clock (virtual or real), the same
// bytes on every virtual run, a whole header on every road to the end, and is
// written even when nothing played.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "app/program_run.h"
#include "common/scratch_dir.h"

namespace zolva {
namespace {

namespace fs = std::filesystem;
using testing::Quote;
using testing::ReadAll;

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// Seconds of audio the header says (its bytes per second); -1 when the
// header does not match the file's size.
double HeldSeconds(const fs::path& wav) {
  const std::string bytes = ReadAll(wav);
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return -1;
  const std::uint32_t data = Le32(bytes, 40);
  if (Le32(bytes, 4) != 36 + data || bytes.size() != 44 + data) return -1;
  const std::uint32_t per_second = Le32(bytes, 28);
  return per_second == 0 ? -1 : static_cast<double>(data) / per_second;
}

// An mp3.ini naming the build's folder of one 20 s tone.
class WavPace : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::TestScratchDir("app-wav-pace");
    const fs::path music = fs::path(ZOLVA_APP_TEST_DATA) / "long";
    ASSERT_TRUE(fs::is_regular_file(music / "tone.mp3"));
    std::ofstream(dir_ / "mp3.ini") << "[mp3dir]\nDIR=" << music.string() << "\n";
  }

  std::string Command(const std::string& script, const fs::path& wav, bool virtual_clock) {
    std::ofstream(dir_ / "script.txt") << script;
    return Quote(ZOLVA_PROGRAM) + " --script " + Quote((dir_ / "script.txt").string()) +
           (virtual_clock ? " --virtual-clock" : "") + " --ini " +
           Quote((dir_ / "mp3.ini").string()) + " --audio " + Quote("wav:" + wav.string()) +
           " </dev/null >" + Quote((dir_ / "out").string()) + " 2>" +
           Quote((dir_ / "err").string());
  }

  int Run(const std::string& script, const fs::path& wav, bool virtual_clock = true) {
    const int status = std::system(Command(script, wav, virtual_clock).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Seconds from the player's OpenFile (which starts it) to its Stop in the last
  // run's trace.
  double PlayedSeconds() {
    double play = -1, stop = -1;
    std::istringstream lines(ReadAll(dir_ / "out"));
    for (std::string line; std::getline(lines, line);) {
      const auto e = nlohmann::json::parse(line, nullptr, false);
      if (!e.is_object() || e.value("event", "") != "media") continue;
      if (e.value("call", "") == "OpenFile" && play < 0) play = e["t"].get<double>();
      if (e.value("call", "") == "Stop" && play >= 0) stop = e["t"].get<double>();
    }
    return play >= 0 && stop >= 0 ? stop - play : -1;
  }

  fs::path dir_;
};

constexpr double kBlock = 1152 / 22050.0;  // the player's block, at the lowest rate here

// The trace's Play and Stop are the player's calls: the file holds the time
// between them.
TEST_F(WavPace, OnTheVirtualClockAStopLeavesWhatWasPlayedTheSameEveryRun) {
  const std::string script = "+3\nZolvaUser: .play tone\n+5\nZolvaUser: .stop\n+2\n";
  std::string first;
  for (int run = 0; run < 3; ++run) {
    const fs::path wav = dir_ / ("run" + std::to_string(run) + ".wav");
    ASSERT_EQ(Run(script, wav), 0) << ReadAll(dir_ / "err");
    const double played = PlayedSeconds();
    ASSERT_GT(played, 4.0) << ReadAll(dir_ / "out");
    EXPECT_NEAR(HeldSeconds(wav), played, kBlock) << run;
    if (run == 0) {
      first = ReadAll(wav);
    } else {
      EXPECT_TRUE(ReadAll(wav) == first) << "run " << run << " wrote other bytes";
    }
  }
}

TEST_F(WavPace, OnTheRealClockAStopLeavesWhatWasPlayed) {
  const fs::path wav = dir_ / "real.wav";
  ASSERT_EQ(Run("+3\nZolvaUser: .play tone\n+2\nZolvaUser: .stop\n+1\n", wav, false), 0)
      << ReadAll(dir_ / "err");
  const double played = PlayedSeconds();
  ASSERT_GT(played, 1.0) << ReadAll(dir_ / "out");
  // The stop's own way to the player thread takes a moment of real time.
  EXPECT_GE(HeldSeconds(wav), played - kBlock);
  EXPECT_LE(HeldSeconds(wav), played + 2 * kBlock);
}

TEST_F(WavPace, TheFileIsWrittenEvenWhenNothingPlayed) {
  const fs::path wav = dir_ / "silent.wav";
  ASSERT_EQ(Run("+3\nZolvaUser: .total\n", wav), 0) << ReadAll(dir_ / "err");
  EXPECT_EQ(HeldSeconds(wav), 0.0);
}

// A hang-up (the terminal closed) or a termination ends the program as
// Ctrl-C does: the exit is clean and the header says what the file holds.
TEST_F(WavPace, HangUpAndTerminationEndLikeCtrlCWithTheHeaderWhole) {
  for (const int signal_number : {SIGHUP, SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    const fs::path wav = dir_ / ("signal" + std::to_string(signal_number) + ".wav");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string command =
          "exec " + Command("+3\nZolvaUser: .play tone\n+60\n", wav, /*virtual_clock=*/false);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));
    kill(child, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    const double held = HeldSeconds(wav);
    EXPECT_GT(held, 0.5);
    EXPECT_LT(held, 3.0);
  }
}

// A reader that goes away does not kill the program: it runs to its end, and
// the file is whole. The reader is gone before the first line: one that
// reads a line first (| head -1) races a fast run, which may have written
// every line into the pipe before the reader left.
TEST_F(WavPace, AClosedTracePipeDoesNotKillTheProgram) {
  const fs::path wav = dir_ / "pipe.wav";
  std::string command = Command("+3\nZolvaUser: .play tone\n+3\nZolvaUser: .stop\n+1\n", wav, true);
  const std::string to_file = " >" + Quote((dir_ / "out").string());
  command.replace(command.find(to_file), to_file.size(), "");
  const std::string piped = "bash -c " + Quote(command + " | true; exit ${PIPESTATUS[0]}");
  const int status = std::system(piped.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  // Not killed (141): the lost trace is said, and the exit is not 0.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(ReadAll(dir_ / "err").find("cannot write to standard output"), std::string::npos);
  EXPECT_GT(HeldSeconds(wav), 1.0);
}

}  // namespace
}  // namespace zolva
