/*
 * Plays one decoder at a time into an audio output on a thread the engine owns. The control calls
 * only change state under mu_ and signal cv_; Run sees the change, and it alone flushes, pauses,
 * opens and writes the output while the thread lives. Decoding also happens under mu_, but writes
 * and the end listener run with it released, so a blocking device does not hold up the controls.
 * An optional clock set by PaceBy delays each chunk until the audio before it in the segment would
 * have played out.
 */
#include "playback/player_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace zolva {
namespace {

// Audio handed to the output per write, 75 ms: the thread wakes about 13
// times a second while playing, and a Pause, Stop, mute or volume change
// reaches the output within one write of real time.
constexpr double kChunkSeconds = 0.075;

// At 44100 Hz this gives 3307 frames; at 8000 Hz the 600 frames are raised to the floor of 1152.
std::size_t ChunkFrames(const PcmFormat& format) {
  return std::max<std::size_t>(1152, static_cast<std::size_t>(format.rate * kChunkSeconds));
}

void ApplyGain(std::int16_t* samples, std::size_t count, double gain) {
  if (gain == 1.0) return;
  for (std::size_t i = 0; i < count; ++i) {
    const double v = std::nearbyint(samples[i] * gain);
    samples[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
}

}  // namespace

// The thread starts inside the initializer list, so members that Run uses must be declared ahead
// of thread_.
PlayerEngine::PlayerEngine(DecoderFactory open_decoder, std::unique_ptr<AudioOutput> output)
    : open_decoder_(std::move(open_decoder)),
      output_(std::move(output)),
      thread_([this] { Run(); }) {}

// Joining before Close keeps the output from being closed while Run is still writing to it.
PlayerEngine::~PlayerEngine() {
  {
    std::lock_guard lock(mu_);
    quit_ = true;
  }
  cv_.notify_all();
  thread_.join();
  output_->Close();
}

// Volume is in hundredths of a decibel, hence 2000 for an amplitude ratio: -2000 gives 0.1 and 0
// gives 1.0. The minimum is cut to exact silence, where the formula would leave 0.00001.
double PlayerEngine::GainFor(std::int32_t volume) {
  if (volume <= kMinVolume) return 0.0;
  return std::pow(10.0, std::min(volume, kMaxVolume) / 2000.0);
}

void PlayerEngine::UpdateGainLocked() { gain_ = mute_ ? 0.0 : GainFor(volume_); }

bool PlayerEngine::OpenFile(const Text& path) {
  if (!open_decoder_) return false;
  // Opening reads the file; do it outside the lock so playback goes on.
  return Load(open_decoder_(path));
}

bool PlayerEngine::Load(std::unique_ptr<Decoder> decoder) {
  if (!decoder) return false;
  {
    std::lock_guard lock(mu_);
    decoder_.swap(decoder);
    state_ = State::kPlaying;
    flush_pending_ = true;
    StartSegmentLocked();
  }
  cv_.notify_all();
  return true;  // the old decoder goes here, outside the lock
}

void PlayerEngine::Unload() {
  // Declared ahead of the lock's scope so that the old decoder is destroyed after mu_ is released.
  std::unique_ptr<Decoder> old;
  {
    std::lock_guard lock(mu_);
    old.swap(decoder_);
    state_ = State::kEmpty;
    flush_pending_ = true;
  }
  cv_.notify_all();
}

void PlayerEngine::Play() {
  {
    std::lock_guard lock(mu_);
    if (!decoder_) return;
    // Time spent paused or stopped must not count as played, or the paced chunks would rush out to
    // catch up. A Play while already playing leaves the segment alone.
    if (state_ != State::kPlaying) StartSegmentLocked();
    state_ = State::kPlaying;
  }
  cv_.notify_all();
}

void PlayerEngine::Pause() {
  {
    std::lock_guard lock(mu_);
    if (state_ != State::kPlaying) return;
    // No flush here, unlike Stop: what was already handed over stays for Resume.
    state_ = State::kPaused;
  }
  cv_.notify_all();
}

void PlayerEngine::Stop() {
  {
    std::lock_guard lock(mu_);
    if (!decoder_) return;
    decoder_->Rewind();
    state_ = State::kStopped;
    flush_pending_ = true;
  }
  cv_.notify_all();
}

void PlayerEngine::SetMute(bool mute) {
  std::lock_guard lock(mu_);
  mute_ = mute;
  UpdateGainLocked();
}

void PlayerEngine::SetVolume(std::int32_t volume) {
  std::lock_guard lock(mu_);
  volume_ = std::clamp(volume, kMinVolume, kMaxVolume);
  UpdateGainLocked();
}

double PlayerEngine::Duration() {
  std::lock_guard lock(mu_);
  return decoder_ ? decoder_->Length() : 0.0;
}

// The clock is called with mu_ held, so it must not call back into the engine. A segment's start
// is read from it only at Load, or at a Play that leaves another state.
void PlayerEngine::PaceBy(std::function<double()> now, bool is_virtual) {
  std::lock_guard lock(mu_);
  pace_now_ = std::move(now);
  pace_virtual_ = is_virtual;
}

void PlayerEngine::StartSegmentLocked() {
  if (!pace_now_) return;
  segment_start_ = pace_now_();
  segment_frames_ = 0;
}

bool PlayerEngine::SettledAt(double t) const {
  std::lock_guard lock(mu_);
  // waiting_for_ is -1 outside a pace wait, so for t of 0 or more a playing engine is settled only
  // while its next chunk is due later than t.
  return state_ != State::kPlaying || !decoder_ || waiting_for_ > t;
}

bool PlayerEngine::WaitForPaceLocked(std::unique_lock<std::mutex>& lock, int rate) {
  if (!pace_now_ || rate <= 0) return true;
  // With a start of 10.0 and 22050 frames already sent at 44100 Hz, the next chunk is due at 10.5.
  const double due = segment_start_ + static_cast<double>(segment_frames_) / rate;
  bool go = true;
  for (;;) {
    if (quit_ || flush_pending_ || state_ != State::kPlaying) {
      go = false;
      break;
    }
    const double now = pace_now_();
    if (now >= due) break;
    waiting_for_ = due;
    cv_.notify_all();
    // A virtual clock may jump without real time passing, so it is polled every millisecond; a
    // real one can be slept on until the due time.
    const std::chrono::duration<double> wait(pace_virtual_ ? 0.001 : due - now);
    cv_.wait_for(lock, wait);
  }
  waiting_for_ = -1;
  return go;
}

void PlayerEngine::SetEndListener(std::function<void()> ended) {
  std::lock_guard lock(end_mu_);
  ended_ = std::move(ended);
}

// Expects mu_ held and returns with it held, but drops it for the listener, which may therefore
// call the controls. The listener must not call SetEndListener, which takes the end_mu_ held
// around it. State may have changed by the time this returns.
void PlayerEngine::EndedLocked(std::unique_lock<std::mutex>& lock) {
  state_ = State::kStopped;
  cv_.notify_all();
  lock.unlock();
  {
    std::lock_guard end_lock(end_mu_);
    if (ended_) ended_();
  }
  lock.lock();
}

PlayerEngine::State PlayerEngine::state() const {
  std::lock_guard lock(mu_);
  return state_;
}

bool PlayerEngine::WaitWhilePlaying(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [this] { return state_ != State::kPlaying; });
}

void PlayerEngine::Run() {
  std::vector<std::int16_t> buffer;
  PcmFormat open_format;  // what the output was last opened with
  bool output_paused = false;
  long pending = 0;  // frames decoded and held back by a pause

  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] {
      // The last case pauses an open output once; output_paused then makes it false, so the thread
      // sleeps instead of spinning.
      return quit_ || flush_pending_ || (state_ == State::kPlaying && decoder_) ||
             (state_ != State::kPlaying && !output_paused && open_format.rate != 0);
    });
    if (quit_) return;

    if (flush_pending_ || state_ != State::kPlaying) {
      const bool flush = flush_pending_;
      flush_pending_ = false;
      if (flush) pending = 0;
      const bool pause = state_ != State::kPlaying && !output_paused && open_format.rate != 0;
      lock.unlock();
      if (flush && open_format.rate != 0) output_->Flush();
      if (pause) output_->Pause();
      lock.lock();
      if (pause) output_paused = true;
      continue;
    }

    const PcmFormat format = decoder_->Format();
    const std::size_t chunk = ChunkFrames(format);
    buffer.resize(chunk * static_cast<std::size_t>(std::max(format.channels, 1)));
    // Held-back frames are still in the buffer, without gain applied, and go out before anything
    // new is decoded.
    const long frames = pending > 0 ? pending : decoder_->Read(buffer.data(), chunk);
    pending = 0;
    if (frames <= 0) {
      // End of the stream (or a decoder error, which ends it the same way):
      // stop there, rewound, ready for Play to start again.
      decoder_->Rewind();
      EndedLocked(lock);
      continue;
    }
    if (!WaitForPaceLocked(lock, format.rate)) {
      // After a flush the frames belong to a dropped position or decoder, so they are not kept.
      if (!quit_ && !flush_pending_) pending = frames;  // heard after the pause
      continue;
    }
    // Read after the wait, so a volume change made meanwhile applies to this chunk.
    const double gain = gain_.load();
    lock.unlock();

    bool ok = true;
    if (format != open_format) {
      ok = output_->Open(format);
      // A rate of 0 marks the output as not open, so the next chunk tries Open again.
      open_format = ok ? format : PcmFormat{};
      output_paused = false;
    } else if (output_paused) {
      output_->Resume();
      output_paused = false;
    }
    const std::size_t count = static_cast<std::size_t>(frames) * format.channels;
    ApplyGain(buffer.data(), count, gain);
    if (ok) ok = output_->Write(buffer.data(), static_cast<std::size_t>(frames));
    if (ok) frames_written_ += static_cast<std::uint64_t>(frames);

    lock.lock();
    segment_frames_ += static_cast<std::uint64_t>(frames);
    // A Pause, Stop or Unload made during the write has already set the state, which is then left
    // as it is.
    if (!ok && state_ == State::kPlaying) {
      // The output refused the audio: stop rather than spin on it.
      EndedLocked(lock);
    }
  }
}

}  // namespace zolva
