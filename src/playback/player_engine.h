#pragma once
// The media player itself: one playback thread pulls PCM from a Decoder,
// applies volume and mute, and pushes it to an AudioOutput. Every public call
// returns at once; the thread does the waiting.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "playback/audio_output.h"
#include "playback/decoder.h"
#include "playback/media_player.h"

namespace zolva {

class PlayerEngine final : public MediaPlayer {
 public:
  enum class State { kEmpty, kPlaying, kPaused, kStopped };

  PlayerEngine(DecoderFactory open_decoder, std::unique_ptr<AudioOutput> output);
  ~PlayerEngine() override;
  PlayerEngine(const PlayerEngine&) = delete;
  PlayerEngine& operator=(const PlayerEngine&) = delete;

  bool OpenFile(const Text& path) override;
  void Play() override;
  void Pause() override;
  void Stop() override;
  void SetMute(bool mute) override;
  void SetVolume(std::int32_t volume) override;
  double Duration() override;

  // Plays a decoder made elsewhere (the CD players use this); replaces the
  // open stream. False (and nothing changes) for a null decoder.
  bool Load(std::unique_ptr<Decoder> decoder);
  // Stops and forgets the open stream: Duration becomes 0.
  void Unload();

  // Writes no faster than the audio is heard on the program's clock `now`
  // (seconds; read from the playback thread too): for an output that keeps no
  // pace of its own, a WAV file. A block is written once the clock reaches
  // the time it begins, so a stop at 5 s leaves 5 s (and at most one block).
  // On a virtual clock the wait polls every millisecond of real time. Call
  // before the first Load or Play.
  void PaceBy(std::function<double()> now, bool is_virtual);
  // Paced: true when the player writes nothing more until the clock passes
  // `t` (not playing, or waiting for a later time). A virtual clock's step
  // waits for this, so runs repeat byte for byte.
  bool SettledAt(double t) const;

  // `ended` runs on the playback thread, with no lock of the engine's held,
  // each time the stream stops by itself (its end, or an output that refused
  // it), after state() says so; it must not call the engine. Replaced or
  // cleared (null) at any time: once this returns, the one it replaced
  // neither runs nor is running.
  void SetEndListener(std::function<void()> ended);

  State state() const;
  // Blocks until the player is no longer playing (end of stream or a call),
  // or `timeout` has passed. True when it is not playing.
  bool WaitWhilePlaying(std::chrono::milliseconds timeout) const;
  // Frames handed to the output since the engine was made.
  std::uint64_t frames_written() const { return frames_written_.load(); }

  // 10^(volume/2000); exactly 0 at kMinVolume and below.
  static double GainFor(std::int32_t volume);

 private:
  void Run();
  void UpdateGainLocked();
  void StartSegmentLocked();
  // The stream stopped by itself: says so, and tells the end listener with
  // `lock` let go meanwhile.
  void EndedLocked(std::unique_lock<std::mutex>& lock);
  // Paced: waits until the next block's time; false when the player stopped
  // or paused meanwhile.
  bool WaitForPaceLocked(std::unique_lock<std::mutex>& lock, int rate);

  const DecoderFactory open_decoder_;
  const std::unique_ptr<AudioOutput> output_;  // used by the thread only

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::unique_ptr<Decoder> decoder_;  // guarded by mu_
  State state_ = State::kEmpty;
  bool flush_pending_ = false;
  bool quit_ = false;
  std::int32_t volume_ = kMaxVolume;
  bool mute_ = false;
  std::atomic<double> gain_{1.0};
  std::atomic<std::uint64_t> frames_written_{0};
  std::function<double()> pace_now_;  // empty: unpaced
  bool pace_virtual_ = false;
  double segment_start_ = 0;          // guarded by mu_: when the play began,
  std::uint64_t segment_frames_ = 0;  // and the frames written since then
  double waiting_for_ = -1;           // guarded by mu_: the time a block waits for

  std::mutex end_mu_;  // held while `ended_` runs
  std::function<void()> ended_;

  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace zolva
