#include "playback/make_output.h"

#include <gtest/gtest.h>

#include "playback/silent_output.h"
#include "playback/wav_output.h"

namespace zolva {
namespace {

int devices_made = 0;

std::unique_ptr<AudioOutput> CountedDevice() {
  ++devices_made;
  return std::make_unique<SilentOutput>();
}

// Only "auto" may touch the sound device: a silent or WAV run must not take
// the sound card from other programs.
TEST(MakeOutput, EachChoiceGetsItsOutputAndOnlyAutoMakesTheDevice) {
  struct Case {
    const char* choice;
    bool (*is_expected)(AudioOutput&);
    int devices;
  };
  const Case cases[] = {
      {"null", [](AudioOutput& o) { return dynamic_cast<SilentOutput*>(&o) != nullptr; }, 0},
      {"wav:never-opened.wav",
       [](AudioOutput& o) { return dynamic_cast<WavOutput*>(&o) != nullptr; }, 0},
      {"auto", [](AudioOutput& o) { return dynamic_cast<FallbackOutput*>(&o) != nullptr; }, 1},
  };
  for (const Case& c : cases) {
    devices_made = 0;
    const auto output =
        MakeOutput(*AudioChoice::Parse(c.choice), CountedDevice, std::make_shared<SilenceNotice>());
    ASSERT_NE(output, nullptr) << c.choice;
    EXPECT_TRUE(c.is_expected(*output)) << c.choice;
    EXPECT_EQ(devices_made, c.devices) << c.choice;
  }
}

}  // namespace
}  // namespace zolva
