#pragma once
// Wraps an output so a test decides how much audio gets through and when,
// and records where the engine paused and flushed.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "playback/audio_output.h"

namespace zolva::test {

class GatedOutput final : public AudioOutput {
 public:
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    std::int64_t budget = 0;  // frames that may still pass
    bool waiting = false;     // a write is held at the gate
    std::uint64_t frames = 0;
    std::vector<std::uint64_t> pauses, flushes;  // frame counts when they came
    bool open = true;                            // false: let everything through

    void Allow(std::int64_t n) {
      std::lock_guard l(mu);
      budget += n;
      cv.notify_all();
    }
    // Waits until the engine is held at the gate (or `pred` holds).
    template <class Pred>
    bool WaitFor(Pred pred) {
      std::unique_lock l(mu);
      return cv.wait_for(l, std::chrono::seconds(10), pred);
    }
    void OpenWide() {
      std::lock_guard l(mu);
      open = false;
      cv.notify_all();
    }
  };

  GatedOutput(std::unique_ptr<AudioOutput> inner, std::shared_ptr<Shared> shared)
      : inner_(std::move(inner)), s_(std::move(shared)) {}

  bool Open(PcmFormat f) override { return inner_->Open(f); }
  bool Write(const std::int16_t* samples, std::size_t frames) override {
    {
      std::unique_lock l(s_->mu);
      s_->waiting = true;
      s_->cv.notify_all();
      s_->cv.wait(l, [&] { return s_->budget > 0 || !s_->open; });
      s_->waiting = false;
      s_->budget -= std::int64_t(frames);
      s_->frames += frames;
      s_->cv.notify_all();
    }
    return inner_->Write(samples, frames);
  }
  void Pause() override { Note(s_->pauses), inner_->Pause(); }
  void Resume() override { inner_->Resume(); }
  void Flush() override { Note(s_->flushes), inner_->Flush(); }
  void Close() override { inner_->Close(); }

 private:
  void Note(std::vector<std::uint64_t>& where) {
    std::lock_guard l(s_->mu);
    where.push_back(s_->frames);
    s_->cv.notify_all();
  }
  std::unique_ptr<AudioOutput> inner_;
  std::shared_ptr<Shared> s_;
};

}  // namespace zolva::test
