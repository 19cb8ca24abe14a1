// How soon the engine's calls reach an output that plays in real time: the
// engine writes a sizeable piece of audio at a time to wake rarely, and a
// pause, stop, mute or volume change must still come through at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "playback/player_engine.h"
#include "playback/silent_output.h"

namespace zolva {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::int16_t kLevel = 10000;

// Endless constant audio at CD rate: a written sample tells the gain it got.
class LevelDecoder final : public Decoder {
 public:
  PcmFormat Format() const override { return {44100, 2}; }
  double Length() const override { return 3600; }
  long Read(std::int16_t* out, std::size_t max) override {
    std::fill(out, out + 2 * max, kLevel);
    return static_cast<long>(max);
  }
  bool Rewind() override { return true; }
};

// The silent real-time output, noting when each call came and the first
// sample of every write.
class RecordingOutput final : public AudioOutput {
 public:
  struct Log {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::pair<Clock::time_point, std::int16_t>> writes;
    std::vector<Clock::time_point> pauses, flushes;
  };
  explicit RecordingOutput(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  bool Open(PcmFormat format) override { return inner_.Open(format); }
  bool Write(const std::int16_t* samples, std::size_t frames) override {
    Note([&] { log_->writes.emplace_back(Clock::now(), samples[0]); });
    return inner_.Write(samples, frames);
  }
  void Pause() override {
    Note([&] { log_->pauses.push_back(Clock::now()); });
    inner_.Pause();
  }
  void Resume() override { inner_.Resume(); }
  void Flush() override {
    Note([&] { log_->flushes.push_back(Clock::now()); });
    inner_.Flush();
  }
  void Close() override { inner_.Close(); }
  double WriteSeconds() const override { return inner_.WriteSeconds(); }
  void Interrupt() override { inner_.Interrupt(); }

 private:
  void Note(const std::function<void()>& add) {
    std::lock_guard lock(log_->mu);
    add();
    log_->cv.notify_all();
  }
  std::shared_ptr<Log> log_;
  SilentOutput inner_;
};

// Seconds from `since` to the first entry after it that `found` accepts;
// nullopt when none comes within a second.
template <class Entries, class Accept>
std::optional<double> Until(RecordingOutput::Log& log, const Entries& entries,
                            Clock::time_point since, Accept found) {
  std::unique_lock lock(log.mu);
  std::optional<double> seconds;
  log.cv.wait_for(lock, 1s, [&] {
    for (const auto& e : entries) {
      if (found(e, since)) {
        seconds = std::chrono::duration<double>(found.at(e) - since).count();
        return true;
      }
    }
    return false;
  });
  return seconds;
}

TEST(PlayerEngineLatency, PauseStopMuteAndVolumeReachTheOutputWithin100Ms) {
  auto log = std::make_shared<RecordingOutput::Log>();
  PlayerEngine engine([](const Text&) { return std::make_unique<LevelDecoder>(); },
                      std::make_unique<RecordingOutput>(log));
  // Phases spread over a write, so the worst of them is near the worst case.
  const std::vector<std::chrono::milliseconds> phases = {150ms, 173ms, 196ms, 219ms};
  double worst_pause = 0, worst_stop = 0, worst_mute = 0, worst_volume = 0;
  for (const auto phase : phases) {
    ASSERT_TRUE(engine.OpenFile(u"level"));
    engine.SetMute(false);
    engine.SetVolume(0);
    std::this_thread::sleep_for(phase);

    struct {
      bool operator()(Clock::time_point t, Clock::time_point since) const { return t >= since; }
      Clock::time_point at(Clock::time_point t) const { return t; }
    } any_after;
    auto t0 = Clock::now();
    engine.Pause();
    const auto pause = Until(*log, log->pauses, t0, any_after);
    ASSERT_TRUE(pause) << "no pause reached the output";
    worst_pause = std::max(worst_pause, *pause);

    engine.Play();
    std::this_thread::sleep_for(phase);
    struct Level {
      std::int16_t want;
      bool operator()(const std::pair<Clock::time_point, std::int16_t>& w,
                      Clock::time_point since) const {
        return w.first >= since && w.second == want;
      }
      Clock::time_point at(const std::pair<Clock::time_point, std::int16_t>& w) const {
        return w.first;
      }
    };
    t0 = Clock::now();
    engine.SetMute(true);
    const auto mute = Until(*log, log->writes, t0, Level{0});
    ASSERT_TRUE(mute) << "no muted audio reached the output";
    worst_mute = std::max(worst_mute, *mute);

    engine.SetMute(false);
    std::this_thread::sleep_for(phase);
    t0 = Clock::now();
    engine.SetVolume(-2000);  // a tenth of the level
    const auto volume = Until(*log, log->writes, t0, Level{kLevel / 10});
    ASSERT_TRUE(volume) << "no audio at the new volume reached the output";
    worst_volume = std::max(worst_volume, *volume);

    t0 = Clock::now();
    engine.Stop();
    const auto stop = Until(*log, log->flushes, t0, any_after);
    ASSERT_TRUE(stop) << "no stop reached the output";
    worst_stop = std::max(worst_stop, *stop);
  }
  std::printf("worst of %zu: pause %.1f ms, stop %.1f ms, mute %.1f ms, volume %.1f ms\n",
              phases.size(), worst_pause * 1e3, worst_stop * 1e3, worst_mute * 1e3,
              worst_volume * 1e3);
  for (double worst : {worst_pause, worst_stop, worst_mute, worst_volume}) EXPECT_LT(worst, 0.1);
}

}  // namespace
}  // namespace zolva
