// The engine with a made-up decoder: volume, mute, pause, stop, bad files,
// failing outputs. Portable: runs natively and under Wine.
#include "playback/player_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <thread>

#include "audio_check.h"
#include "common/scratch_dir.h"
#include "gated_output.h"
#include "playback/wav_output.h"

namespace zolva {
namespace {

using test::GatedOutput;
using test::Pcm;
using namespace std::chrono_literals;

// Serves as the sample rate and also as the length of the tones, so each tone lasts one second and
// a full pass is 8000 frames.
constexpr int kRate = 8000;

// A sine of `hz` at half scale, `frames` long, stereo: sample n is known, so
// the test can tell exactly which part of the stream came out.
class ToneDecoder final : public Decoder {
 public:
  ToneDecoder(double hz, long frames, bool fail_midway = false)
      : hz_(hz), frames_(frames), fail_midway_(fail_midway) {}
  PcmFormat Format() const override { return {kRate, 2}; }
  double Length() const override { return double(frames_) / kRate; }
  long Read(std::int16_t* out, std::size_t max) override {
    // Checked only at the start of a read, so the read that crosses the middle still delivers its
    // frames. With 8000 frames, the first call after more than 4000 have gone out returns -1.
    if (fail_midway_ && at_ > frames_ / 2) return -1;
    // At the end of the tone this comes to 0, which tells the engine that the stream is over,
    // unlike the -1 of an error.
    const long n = std::min<long>(long(max), frames_ - at_);
    // Both channels get the same value, so the tests need to look at the left one only, at index 2
    // * i.
    for (long i = 0; i < n; ++i) out[2 * i] = out[2 * i + 1] = Sample(at_ + i, hz_);
    at_ += n;
    return n;
  }
  bool Rewind() override {
    at_ = 0;
    return true;
  }
  // Static, so that tests can work out the expected value of any frame without a decoder. At 500
  // Hz a period is 16 frames, so frame 4 is the peak, 16384.
  static std::int16_t Sample(long n, double hz) {
    return std::int16_t(std::lround(16384 * std::sin(2 * std::numbers::pi * hz * n / kRate)));
  }

 private:
  double hz_;
  long frames_, at_ = 0;
  bool fail_midway_;
};

// "tone:HZ" opens a 1 s tone; "broken" one that fails halfway; the rest fail.
std::unique_ptr<Decoder> OpenTone(const Text& path) {
  if (path == u"broken") return std::make_unique<ToneDecoder>(500, kRate, true);
  // rfind from position 0 can match only at the start, so this is a prefix test. What follows the
  // colon must be a number, since std::stod throws otherwise.
  if (path.rfind(u"tone:", 0) != 0) return nullptr;
  return std::make_unique<ToneDecoder>(std::stod(ToUtf8(path.substr(5))), kRate);
}

std::string Scratch(const std::string& name) {
  return (testing::TestScratchDir("playback-engine", name) / "out.wav").string();
}

// Plays `path` to its end with the settings `setup` makes, and reads it back.
template <class Setup>
Pcm PlayToEnd(const std::string& name, Setup setup, const Text& path = u"tone:500") {
  const std::string wav = Scratch(name);
  {
    PlayerEngine engine(OpenTone, std::make_unique<WavOutput>(wav));
    // Runs before OpenFile because opening starts playback; later settings would miss the first
    // samples.
    setup(engine);
    EXPECT_TRUE(engine.OpenFile(path));
    EXPECT_TRUE(engine.WaitWhilePlaying(10s));
  }
  return test::ReadWav(wav);
}

TEST(PlayerEngineTest, GainIsTenToTheVolumeOverTwoThousand) {
  struct Case {
    std::int32_t volume;
    double gain;
  };
  // -2000 gives 10^-1 = 0.1, and volumes above 0 are held at gain 1. At -10000 the formula alone
  // would give 0.00001, which the 1e-8 tolerance rejects: the gain must be cut to zero there.
  static constexpr Case kCases[] = {{0, 1.0},      {500, 1.0},   {-2000, 0.1}, {-1250, 0.23713737},
                                    {-10000, 0.0}, {-20000, 0.0}};
  for (const Case& c : kCases) {
    EXPECT_NEAR(PlayerEngine::GainFor(c.volume), c.gain, 1e-8) << c.volume;
  }
}

TEST(PlayerEngineTest, PlaysTheWholeStreamUntouchedAtFullVolume) {
  const Pcm pcm = PlayToEnd("full", [](PlayerEngine&) {});
  ASSERT_EQ(pcm.frames(), std::size_t(kRate));
  // A step of 97 is six periods of 16 frames plus one, so successive checks walk through every
  // phase of the wave.
  for (std::size_t i = 0; i < pcm.frames(); i += 97) {
    ASSERT_EQ(pcm.samples[2 * i], ToneDecoder::Sample(long(i), 500)) << i;
  }
  EXPECT_NEAR(test::ToneFrequency(pcm), 500, 1);
}

TEST(PlayerEngineTest, VolumeAndMuteSetTheLevel) {
  const double full = test::Rms(PlayToEnd("full", [](PlayerEngine&) {}));
  // The ratios below divide by this level, so a silent reference must end the test here.
  ASSERT_GT(full, 0.3);
  struct Case {
    const char* name;
    void (*setup)(PlayerEngine&);
    double ratio;
  };
  static const Case kCases[] = {
      {"vol1250", [](PlayerEngine& e) { e.SetVolume(-1250); }, std::pow(10, -0.625)},
      {"vol0", [](PlayerEngine& e) { e.SetVolume(0); }, 1.0},
      {"vol10000", [](PlayerEngine& e) { e.SetVolume(-10000); }, 0.0},
      {"below", [](PlayerEngine& e) { e.SetVolume(-32000); }, 0.0},
      {"mute", [](PlayerEngine& e) { e.SetMute(true); }, 0.0},
      {"unmute",
       [](PlayerEngine& e) {
         e.SetVolume(-1250);
         e.SetMute(true);
         e.SetMute(false);
       },
       std::pow(10, -0.625)},
      {"vol_while_muted",
       [](PlayerEngine& e) {
         // Mute and volume are kept apart: a volume set while muted stays unheard, but applies
         // once the mute is lifted.
         e.SetMute(true);
         e.SetVolume(-2000);
         e.SetMute(false);
       },
       0.1},
  };
  for (const Case& c : kCases) {
    const Pcm pcm = PlayToEnd(c.name, c.setup);
    ASSERT_EQ(pcm.frames(), std::size_t(kRate)) << c.name;
    // Zero needs its own check, as a tolerance of 2 % of zero allows nothing, and silence has to
    // mean zero samples throughout.
    if (c.ratio == 0) {
      EXPECT_TRUE(test::AllZero(pcm)) << c.name;
    } else {
      EXPECT_NEAR(test::Rms(pcm) / full, c.ratio, 0.02 * c.ratio) << c.name;
    }
  }
}

// An engine whose output stops at a gate until the test lets frames through, so a call can be made
// at a known point of the stream. The test and the output share the gate; the WAV behind it
// records what came out.
struct GatedEngine {
  std::shared_ptr<GatedOutput::Shared> gate = std::make_shared<GatedOutput::Shared>();
  std::string wav;
  std::unique_ptr<PlayerEngine> engine;
  explicit GatedEngine(const std::string& name) : wav(Scratch(name)) {
    engine = std::make_unique<PlayerEngine>(
        OpenTone, std::make_unique<GatedOutput>(std::make_unique<WavOutput>(wav), gate));
  }
  // Runs before the members are destroyed, also when an ASSERT leaves the test early, so a write
  // held at the gate can finish while the engine shuts down.
  ~GatedEngine() { gate->OpenWide(); }
  // Lets `frames` through and waits until the engine is held again.
  void Let(std::int64_t frames) {
    gate->Allow(frames);
    // Being held is not enough, as that may date from before the new allowance; the budget must be
    // used up too. A failed ASSERT here leaves only this helper, and the test goes on.
    ASSERT_TRUE(gate->WaitFor([&] { return gate->waiting && gate->budget <= 0; }));
  }
  Pcm Finish() {
    gate->OpenWide();
    // The gate must be open before the engine goes, and the engine gone before the file is read.
    // No engine call may follow, since the pointer is now null.
    engine.reset();
    return test::ReadWav(wav);
  }
};

TEST(PlayerEngineTest, PauseHoldsTheOutputAndPlayResumesWhereItStopped) {
  GatedEngine g("pause");
  ASSERT_TRUE(g.engine->OpenFile(u"tone:500"));
  g.Let(3000);
  g.engine->Pause();
  EXPECT_EQ(g.engine->state(), PlayerEngine::State::kPaused);
  g.gate->OpenWide();  // the write already under way may finish; nothing more
  // The state changes at once, but the output hears of the pause later. The frame count may be
  // taken only after that.
  ASSERT_TRUE(g.gate->WaitFor([&] { return !g.gate->pauses.empty(); }));
  const std::uint64_t at_pause = g.gate->frames;
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(g.gate->frames, at_pause);
  // Shows that the pause came before the end; otherwise an unchanged count would prove nothing.
  EXPECT_LT(at_pause, std::uint64_t(kRate));

  g.engine->Play();
  ASSERT_TRUE(g.engine->WaitWhilePlaying(10s));
  const Pcm pcm = g.Finish();
  // Nothing lost, nothing repeated: the output is the stream, once.
  ASSERT_EQ(pcm.frames(), std::size_t(kRate));
  for (std::size_t i = 0; i < pcm.frames(); ++i) {
    ASSERT_EQ(pcm.samples[2 * i], ToneDecoder::Sample(long(i), 500)) << i;
  }
}

TEST(PlayerEngineTest, StopThenPlayStartsFromTheBeginning) {
  GatedEngine g("stop");
  ASSERT_TRUE(g.engine->OpenFile(u"tone:500"));
  g.Let(4000);
  g.engine->Stop();
  EXPECT_EQ(g.engine->state(), PlayerEngine::State::kStopped);
  g.gate->OpenWide();
  ASSERT_TRUE(g.gate->WaitFor([&] { return !g.gate->flushes.empty() && !g.gate->pauses.empty(); }));
  // A flush entry is the frame count at that moment. The WAV keeps what was written before it, so
  // the second run starts here: after a stop at 4400 frames the file would hold 12400.
  const std::uint64_t restart = g.gate->flushes.back();
  EXPECT_NEAR(g.engine->Duration(), 1.0, 1e-9);  // still loaded

  g.engine->Play();
  ASSERT_TRUE(g.engine->WaitWhilePlaying(10s));
  const Pcm pcm = g.Finish();
  ASSERT_EQ(pcm.frames(), restart + kRate);
  for (std::size_t i = 0; i < std::size_t(kRate); ++i) {
    ASSERT_EQ(pcm.samples[2 * (restart + i)], ToneDecoder::Sample(long(i), 500)) << i;
  }
}

TEST(PlayerEngineTest, PlayAfterTheEndStartsAgain) {
  const Pcm pcm = PlayToEnd("again", [](PlayerEngine&) {});
  const std::string wav = Scratch("again2");
  {
    PlayerEngine engine(OpenTone, std::make_unique<WavOutput>(wav));
    ASSERT_TRUE(engine.OpenFile(u"tone:500"));
    ASSERT_TRUE(engine.WaitWhilePlaying(10s));
    EXPECT_EQ(engine.state(), PlayerEngine::State::kStopped);
    engine.Play();
    ASSERT_TRUE(engine.WaitWhilePlaying(10s));
  }
  // Reaching the end keeps the file loaded, so Play rewinds it, and the same WAV then holds both
  // passes: 16000 frames.
  EXPECT_EQ(test::ReadWav(wav).frames(), 2 * pcm.frames());
}

TEST(PlayerEngineTest, AFileThatWillNotOpenLeavesThePlayerAsItWas) {
  GatedEngine g("badfile");
  EXPECT_FALSE(g.engine->OpenFile(u"missing.mp3"));
  EXPECT_EQ(g.engine->state(), PlayerEngine::State::kEmpty);
  EXPECT_EQ(g.engine->Duration(), 0.0);
  g.engine->Play();  // nothing to play
  EXPECT_EQ(g.engine->state(), PlayerEngine::State::kEmpty);

  ASSERT_TRUE(g.engine->OpenFile(u"tone:500"));
  g.Let(2000);
  EXPECT_FALSE(g.engine->OpenFile(u"not an mp3"));
  EXPECT_EQ(g.engine->state(), PlayerEngine::State::kPlaying);
  EXPECT_TRUE(g.gate->flushes.empty());  // the failed open dropped nothing
  // A wait of no length only asks whether playback has ended; false means it is still going.
  EXPECT_FALSE(g.engine->WaitWhilePlaying(0ms));
  g.gate->OpenWide();
  ASSERT_TRUE(g.engine->WaitWhilePlaying(10s));
  const Pcm pcm = g.Finish();
  ASSERT_EQ(pcm.frames(), std::size_t(kRate));
  EXPECT_NEAR(test::ToneFrequency(pcm), 500, 1);
}

TEST(PlayerEngineTest, OpenFileSwitchesToTheNewFileAtOnce) {
  GatedEngine g("switch");
  ASSERT_TRUE(g.engine->OpenFile(u"tone:500"));
  g.Let(2000);
  ASSERT_TRUE(g.engine->OpenFile(u"tone:1000"));
  g.gate->OpenWide();
  ASSERT_TRUE(g.engine->WaitWhilePlaying(10s));
  // The last flush marks where the old tone was cut off. All 8000 frames of the new one must
  // follow it, and the pitch is measured from there on.
  const std::uint64_t switched = g.gate->flushes.back();
  const Pcm pcm = g.Finish();
  ASSERT_EQ(pcm.frames(), switched + kRate);
  EXPECT_NEAR(test::ToneFrequency(pcm, switched), 1000, 2);
}

// An output that refuses audio after a while.
class FailingOutput final : public AudioOutput {
 public:
  bool Open(PcmFormat) override { return true; }
  // Accepts two writes and refuses each one after that.
  bool Write(const std::int16_t*, std::size_t) override { return ++writes_ < 3; }
  void Pause() override {}
  void Resume() override {}
  void Flush() override {}
  void Close() override {}

 private:
  int writes_ = 0;
};

TEST(PlayerEngineTest, OutputAndDecoderErrorsStopPlaybackWithoutHarm) {
  {
    PlayerEngine engine(OpenTone, std::make_unique<FailingOutput>());
    ASSERT_TRUE(engine.OpenFile(u"tone:500"));
    // True means that playback ended, whatever the cause; an engine that kept retrying the refused
    // write would run into the timeout.
    ASSERT_TRUE(engine.WaitWhilePlaying(10s));
    EXPECT_EQ(engine.state(), PlayerEngine::State::kStopped);
  }
  const Pcm pcm = PlayToEnd(
      "broken", [](PlayerEngine&) {}, u"broken");
  EXPECT_GT(pcm.frames(), 0u);
  EXPECT_LT(pcm.frames(), std::size_t(kRate));
}

TEST(PlayerEngineTest, CallsFromManyThreadsAtOnceAreSafe) {
  PlayerEngine engine(OpenTone, std::make_unique<WavOutput>(Scratch("threads")));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&engine, t] {
      for (int i = 0; i < 200; ++i) {
        // Adding t shifts the threads against each other, so at the same step they make different
        // calls.
        switch ((i + t) % 6) {
          case 0:
            engine.OpenFile(u"tone:700");
            break;
          case 1:
            engine.Pause();
            break;
          case 2:
            engine.Play();
            break;
          case 3:
            engine.Stop();
            break;
          case 4:
            engine.SetVolume(-i * 10);
            break;
          case 5:
            // Within one thread i has the same parity each time it gets here, so threads 0 and 2
            // always mute while 1 and 3 always unmute.
            engine.SetMute(i % 2);
            break;
        }
        engine.Duration();
      }
    });
  }
  for (auto& th : threads) th.join();
  // Whichever call came last, a one-second tone is still loaded, because stop and pause do not
  // unload it.
  EXPECT_NEAR(engine.Duration(), 1.0, 1e-9);
}

}  // namespace
}  // namespace zolva
