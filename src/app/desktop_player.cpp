#include "app/desktop_player.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "library/path_text.h"

namespace zolva {

DesktopPlayer::DesktopPlayer(PlayerWatch& watch, OwnCommands& commands, EventLoop& loop)
    : watch_(watch), commands_(commands), loop_(loop) {}

DesktopPlayer::~DesktopPlayer() {
  watch_.SetEndListener(nullptr);
  watch_.SetChangeListener(nullptr);
  if (timer_) loop_.RemoveTimer(*timer_);
  if (poll_timer_) loop_.RemoveTimer(*poll_timer_);
}

void DesktopPlayer::SetChangeListener(std::function<void()> listener) {
  on_change_ = std::move(listener);
  if (!on_change_) {
    watch_.SetEndListener(nullptr);
    watch_.SetChangeListener(nullptr);
    KeepPolling();
    return;
  }
  watch_.SetChangeListener([this] { Changed(); });
  // From a playback thread: only posts. The loop outlives the listener,
  // which is cleared before this goes.
  const std::weak_ptr<int> alive = alive_;
  EventLoop& loop = loop_;
  watch_.SetEndListener([this, alive, &loop] {
    loop.Post([this, alive] {
      if (!alive.expired()) Moved();
    });
  });
  KeepPolling();
}

void DesktopPlayer::Changed() {
  KeepPolling();
  if (on_change_) on_change_();
}

void DesktopPlayer::Moved() {
  if (watch_.Poll()) {
    Changed();
  } else {
    KeepPolling();
  }
}

void DesktopPlayer::KeepPolling() {
  const bool wanted = on_change_ && watch_.MovesUntold();
  if (wanted && !poll_timer_) {
    poll_timer_ = loop_.AddTimer(kPollSeconds, [this] { Moved(); });
  } else if (!wanted && poll_timer_) {
    loop_.RemoveTimer(*poll_timer_);
    poll_timer_.reset();
  }
}

// ---- What the desktop reads ----

bool DesktopPlayer::cd_mode() const { return commands_.OwnMode() == OwnCommands::Mode::kCd; }

PlaybackStatus DesktopPlayer::Status() const {
  return cd_mode() ? watch_.CdStatus() : watch_.Mp3Status();
}

double DesktopPlayer::Volume() const {
  if (cd_mode()) return 1.0;
  if (volume_) return *volume_ / 100.0;
  return watch_.Mp3Volume();
}

TrackMetadata DesktopPlayer::Metadata() const {
  return cd_mode() ? watch_.CdTrack() : watch_.Mp3Track();
}

std::int64_t DesktopPlayer::PositionUs() const {
  return cd_mode() ? watch_.CdPositionUs() : watch_.Mp3PositionUs();
}

// ---- The keys ----

void DesktopPlayer::Press(Key key) {
  const double now = loop_.clock().Now();
  if (!key_) {
    // The first of a burst runs at once; one that follows a key closely
    // waits for the burst to end.
    key_due_ = now - last_press_ >= kKeyQuietSeconds ? now : now + kKeyQuietSeconds;
    key_hold_ = now + kKeyHoldSeconds;
  } else if (key_due_ > now) {
    key_due_ = std::min(now + kKeyQuietSeconds, key_hold_);
  }
  last_press_ = now;
  // The last one pressed wins; a Quit pressed stands.
  if (key_ != Key::kQuit) key_ = key;
  Schedule();
}

void DesktopPlayer::SetVolume(double level) {
  if (cd_mode()) return;
  const double now = loop_.clock().Now();
  if (!volume_) volume_hold_ = now + kVolumeHoldSeconds;
  volume_due_ = std::min(now + kVolumeSettleSeconds, volume_hold_);
  const bool moved = volume_ != VolumePercent(level);
  volume_ = VolumePercent(level);
  Schedule();
  // The desktop reads the level set at once, so that a step up from it counts.
  if (moved) Changed();
}

void DesktopPlayer::Schedule() {
  if (running_) return;  // the running one looks again when it is done
  if (timer_) {
    loop_.RemoveTimer(*timer_);
    timer_.reset();
  }
  if (!key_ && !volume_) return;
  double due = EventLoop::kForever;
  if (key_) due = key_due_;
  if (volume_) due = std::min(due, volume_due_);
  const double now = loop_.clock().Now();
  if (due <= now) {
    if (run_posted_) return;
    run_posted_ = true;
    const std::weak_ptr<int> alive = alive_;
    loop_.Post([this, alive] {
      if (alive.expired()) return;
      run_posted_ = false;
      RunDue();
    });
    return;
  }
  timer_ = loop_.AddTimer(
      due - now,
      [this] {
        timer_.reset();
        RunDue();
      },
      EventLoop::Fires::kOnce);
}

void DesktopPlayer::RunDue() {
  if (running_) return;
  running_ = true;
  struct Done {
    DesktopPlayer& self;
    ~Done() { self.running_ = false; }
  } done{*this};
  for (;;) {
    const double now = loop_.clock().Now();
    if (key_ && key_due_ <= now) {
      const Key key = *key_;
      key_.reset();
      RunKey(key);
      Changed();  // a key may change what no player call shows (the window)
    } else if (volume_ && volume_due_ <= now) {
      const int percent = *volume_;
      // Cleared after: until it is applied the desktop reads the level set.
      commands_.SetOwnVolume(FromUtf8(std::to_string(percent)));
      if (volume_ == percent) volume_.reset();
    } else {
      break;
    }
  }
  running_ = false;
  Schedule();
}

void DesktopPlayer::Say(TextView line) { commands_.ServeOwnLine(Text(line)); }

void DesktopPlayer::PlayLastOrRandom() {
  const Text& last = watch_.last_path();
  std::error_code error;
  if (last.empty() || !std::filesystem::is_regular_file(ToFsPath(last), error)) {
    return Say(u".ran");
  }
  commands_.PlayOwnFile(Text(last));
}

void DesktopPlayer::RunKey(Key key) {
  const bool cd = cd_mode();
  switch (key) {
    case Key::kPlay:
      if (cd) return Say(u".play");
      switch (watch_.Mp3Status()) {
        case PlaybackStatus::kPlaying:
          return;
        case PlaybackStatus::kPaused:
          return Say(u".unpause");
        case PlaybackStatus::kStopped:
          return PlayLastOrRandom();
      }
      return;
    case Key::kPause:
      if (!cd) Say(u".pause");
      return;
    case Key::kPlayPause:
      if (cd) {
        // The CD does not pause: the key stops it, and the next press plays the track again.
        return Say(watch_.CdStatus() == PlaybackStatus::kPlaying ? u".stop" : u".play");
      }
      if (watch_.Mp3Status() == PlaybackStatus::kPlaying) return Say(u".pause");
      return RunKey(Key::kPlay);
    case Key::kStop:
      return Say(u".stop");
    case Key::kNext:
      return Say(cd ? u".next" : u".ran");
    case Key::kPrevious:
      if (cd) Say(u".prev");
      return;
    case Key::kRaise:
      return Say(u".show");
    case Key::kQuit:
      return Say(u".exit");
  }
}

int DesktopPlayer::VolumePercent(double level) {
  level = std::clamp(level, 0.0, 1.0);
  // Halves up; the nudge keeps a level like 0.285, stored a hair below its
  // decimal, on the half it was written as.
  return static_cast<int>(std::floor(level * 100.0 + 0.5 + 1e-9));
}

}  // namespace zolva
