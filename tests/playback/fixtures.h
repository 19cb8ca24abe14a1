#pragma once
// Audio files for the tests, made with sox and lame by the build on the host
// (tests/playback/CMakeLists.txt).
#include <string>

namespace zolva::test {

struct Fixtures {
  std::string tone440;     // 2.000 s, 440 Hz, 44.1 kHz stereo, 128 kbps CBR
  std::string tagged880;   // 1.500 s, 880 Hz, with an ID3v2 tag in front and ID3v1 behind
  std::string mono22050;   // 1.000 s, 1000 Hz, 22.05 kHz mono, VBR
  std::string no_header;   // tone440's audio without the Xing/LAME header
  std::string not_mp3;     // text with an .mp3 name
  std::string wav_as_mp3;  // a WAV file with an .mp3 name
  std::string missing;     // a path that names nothing
  std::string cue;         // 3 tracks, 2 s 330 Hz, 3 s 550 Hz, 1 s 770 Hz (read on Linux)
  std::string scratch;     // a directory for outputs, ending in a separator
  // How far a decoded length may be from the source: one MPEG frame where the
  // decoder is gapless, 0.1 s for the Windows codec.
  double length_tolerance = 0;
};

// The fixture names inside `dir` (which ends in a separator).
inline Fixtures FixturesIn(const std::string& dir, double length_tolerance) {
  Fixtures f;
  f.length_tolerance = length_tolerance;
  f.tone440 = dir + "tone440.mp3";
  f.tagged880 = dir + "tagged880.mp3";
  f.mono22050 = dir + "mono22050.mp3";
  f.no_header = dir + "no_header.mp3";
  f.not_mp3 = dir + "not.mp3";
  f.wav_as_mp3 = dir + "wav.mp3";
  f.missing = dir + "missing.mp3";
  f.cue = dir + "disc.cue";
  return f;
}

// The build's fixtures, with a scratch directory made afresh once per process.
const Fixtures& GetFixtures();

}  // namespace zolva::test
