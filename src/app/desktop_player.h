#pragma once
// The program as the desktop's media controls see it: what plays, how loud,
// in which mode, and the media keys as the signed-on user's own commands. It
// knows no bus nor key source: a backend (app/mpris/ on Linux) publishes it
// and presses its keys. The engine and the room know nothing of it; a key
// runs the command the user would have said, so the room hears every action
// as before.
//
// Keys come as people and programs press them: in bursts (a key held down,
// a stray program on the bus). A burst is merged: the first key after a
// quiet spell runs at once, the ones that follow within kKeyQuietSeconds of
// each other are merged into one, the last pressed, which runs once they
// stop (or kKeyHoldSeconds after the burst began, for one that never stops);
// at most one key's command runs at a time. A volume is the last one set,
// applied and announced once, kVolumeSettleSeconds after the last set.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/player_watch.h"
#include "commands/own_commands.h"
#include "util/event_loop.h"

namespace zolva {

// All calls on the loop thread. The keys only record and schedule, so a
// backend may press them from inside its own callbacks; their commands run
// from the loop.
class DesktopPlayer {
 public:
  static constexpr double kKeyQuietSeconds = 0.2;
  static constexpr double kKeyHoldSeconds = 1.0;
  // As long as ".vol" itself waits before it sets.
  static constexpr double kVolumeSettleSeconds = 0.5;
  static constexpr double kVolumeHoldSeconds = 2.0;

  DesktopPlayer(PlayerWatch& watch, OwnCommands& commands, EventLoop& loop);
  ~DesktopPlayer();
  DesktopPlayer(const DesktopPlayer&) = delete;
  DesktopPlayer& operator=(const DesktopPlayer&) = delete;

  // Runs after anything the desktop reads may have changed: by a command or a
  // key (inside the command, or the key's call), or by playback moving on by
  // itself (a file's end, told by its engine).
  void SetChangeListener(std::function<void()> listener);

  // What the desktop reads.
  bool cd_mode() const;
  PlaybackStatus Status() const;
  // 0.0 to 1.0: the MP3 player's volume as ".vol" counts it, 0 when muted, a
  // volume key's level while it settles; 1 in CD mode, where it cannot be set.
  double Volume() const;
  TrackMetadata Metadata() const;
  std::int64_t PositionUs() const;
  // How often playback is looked at while it may move on untold (the CD's
  // next track); never while it cannot.
  static constexpr double kPollSeconds = 1.0;

  // The keys, each the command the user would say (none for a key the mode
  // does not offer), merged as above.
  void Play() { Press(Key::kPlay); }
  void Pause() { Press(Key::kPause); }
  void PlayPause() { Press(Key::kPlayPause); }
  void Stop() { Press(Key::kStop); }
  void Next() { Press(Key::kNext); }
  void Previous() { Press(Key::kPrevious); }
  void Raise() { Press(Key::kRaise); }
  void Quit() { Press(Key::kQuit); }
  // `level` must be a number; below 0 counts as 0, above 1 as 1; rounded to
  // the nearest whole percent, halves up. Nothing in CD mode.
  void SetVolume(double level);

  // The percent ".vol" is given for `level` (a number).
  static int VolumePercent(double level);

 private:
  enum class Key { kPlay, kPause, kPlayPause, kStop, kNext, kPrevious, kRaise, kQuit };

  void Press(Key key);
  // Runs what is due now, or sets the timer for when it will be.
  void Schedule();
  void RunDue();
  void RunKey(Key key);
  void Say(TextView line);
  void PlayLastOrRandom();
  void Changed();
  // Playback may have moved on by itself.
  void Moved();
  // Polls while playback may move on untold, and only then.
  void KeepPolling();

  PlayerWatch& watch_;
  OwnCommands& commands_;
  EventLoop& loop_;
  std::function<void()> on_change_;

  std::optional<Key> key_;  // pressed, not yet run
  double key_due_ = 0;
  double key_hold_ = 0;  // the latest it may wait
  double last_press_ = -1e300;
  std::optional<int> volume_;  // percent set, not yet applied
  double volume_due_ = 0;
  double volume_hold_ = 0;
  bool running_ = false;  // a key's command runs (perhaps waiting)
  bool run_posted_ = false;
  std::optional<EventLoop::TimerId> timer_;
  std::optional<EventLoop::TimerId> poll_timer_;
  // Posted tasks check it: they may outlive the player in the loop's queue.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zolva
