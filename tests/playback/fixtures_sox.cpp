// Makes the fixtures at test time with sox and lame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fixtures.h"

namespace zolva::test {
namespace {

// The parentheses make the outer redirection cover the whole command, while a redirection inside
// it, as in the "cat" that writes disc.bin, still goes to its own file.
bool Run(const std::string& command) {
  const int rc = std::system(("(" + command + ") >/dev/null 2>&1").c_str());
  EXPECT_EQ(rc, 0) << command;
  return rc == 0;
}

Fixtures Make() {
  const char* tmp = std::getenv("ZOLVA_TEST_TMP");
  // The process id in the name keeps test programs that run side by side out of each other's
  // files.
  const std::filesystem::path dir =
      std::filesystem::path(tmp ? tmp : "/tmp") / ("playback-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string d = dir.string() + "/";
  // One MPEG frame of 1152 samples at 44.1 kHz, about 0.026 s.
  Fixtures f = FixturesIn(d, 1152.0 / 44100);
  f.cue = d + "disc.cue";
  const std::string sox = "sox -q -n -r 44100 -c 2 -b 16 ";
  // The order counts, as each lame call reads a WAV file made by an earlier step. The && chain
  // stops at the first failure.
  bool ok = Run(sox + d + "tone440.wav synth 2 sine 440 vol 0.5") &&
            Run("lame --quiet -b 128 " + d + "tone440.wav " + f.tone440) &&
            Run("lame --quiet -t -b 128 " + d + "tone440.wav " + f.no_header) &&
            Run(sox + d + "tone880.wav synth 1.5 sine 880 vol 0.5") &&
            Run("lame --quiet -b 128 --add-id3v2 --tt Title --ta Artist " + d + "tone880.wav " +
                f.tagged880) &&
            Run("sox -q -n -r 22050 -c 1 -b 16 " + d + "mono.wav synth 1 sine 1000 vol 0.5") &&
            Run("lame --quiet -V 4 " + d + "mono.wav " + f.mono22050) &&
            Run("cp " + d + "tone440.wav " + f.wav_as_mp3);
  std::ofstream(f.not_mp3) << "This is a text file and no audio at all.\n";
  // The disc: raw little-endian CD audio, one tone per track.
  const std::string raw = "sox -q -n -r 44100 -c 2 -b 16 -e signed -L -t raw ";
  ok = ok && Run(raw + d + "t1.raw synth 2 sine 330 vol 0.5") &&
       Run(raw + d + "t2.raw synth 3 sine 550 vol 0.5") &&
       Run(raw + d + "t3.raw synth 1 sine 770 vol 0.5") &&
       Run("cat " + d + "t1.raw " + d + "t2.raw " + d + "t3.raw > " + d + "disc.bin");
  // The index times are the running sum of the track lengths above: 0, then 2, then 2 + 3 = 5
  // seconds. Changing a length or the order in the "cat" means changing them too.
  std::ofstream(f.cue) << "FILE \"disc.bin\" BINARY\n"
                          "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                          "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n"
                          "  TRACK 03 AUDIO\n    INDEX 01 00:05:00\n";
  if (!ok) ADD_FAILURE() << "fixtures could not be made";
  return f;
}

}  // namespace

const Fixtures& GetFixtures() {
  // The directory goes with the process, so runs do not pile up.
  struct Owner {
    Fixtures f = Make();
    ~Owner() {
      std::error_code ignored;
      std::filesystem::remove_all(f.scratch, ignored);
    }
  };
  // Made on the first call and shared by later ones, so the tools run once per process.
  static const Owner owner;
  return owner.f;
}

}  // namespace zolva::test
