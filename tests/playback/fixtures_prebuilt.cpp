// The fixtures of the Windows build: made by the build on the host (sox and
// lame cannot run inside Wine) into test_data beside the test program, which
// runs in that directory.
#include "fixtures.h"

namespace zolva::test {

const Fixtures& GetFixtures() {
  static const Fixtures fixtures = [] {
    const std::string d = "test_data/";
    Fixtures f;
    f.scratch = d;
    f.length_tolerance = 0.1;
    f.tone440 = d + "tone440.mp3";
    f.tagged880 = d + "tagged880.mp3";
    f.mono22050 = d + "mono22050.mp3";
    f.no_header = d + "no_header.mp3";
    f.not_mp3 = d + "not.mp3";
    f.wav_as_mp3 = d + "wav.mp3";
    f.missing = d + "missing.mp3";
    return f;
  }();
  return fixtures;
}

}  // namespace zolva::test
