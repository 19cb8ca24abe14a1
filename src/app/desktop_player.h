#pragma once
// The program as the desktop's media controls see it: what plays, how loud,
// in which mode, and the controls' actions as the signed-on user's own
// commands. It knows no bus: a backend (app/mpris/ on Linux) publishes it
// and hands it the actions. The engine and the room know nothing of it; a
// media key runs the command the user would have said, so the room hears
// every action as before.
//
// It watches the players from under the trace: the program drives the
// players it hands out, and what it reads of the players for the desktop
// (lengths, the CD's track) is never a call the trace shows.
#include <cstdint>
#include <functional>
#include <string>

#include "app/program.h"
#include "playback/cd_player.h"
#include "playback/media_player.h"
#include "playback/player_engine.h"
#include "util/clock.h"
#include "util/text.h"

namespace zolva {

enum class PlaybackStatus { kStopped, kPlaying, kPaused };

struct TrackMetadata {
  std::int64_t id = 0;  // 0: nothing has played; else the track's number
  Text title;
  Text artist;      // empty: not tagged
  Text album;       // empty: not tagged
  std::string url;  // file:// address; empty for a CD track
  std::int64_t length_us = 0;
  bool operator==(const TrackMetadata&) const = default;
};

class DesktopPlayer {
 public:
  // Watches `media` and `cd`. `media_engine` and `cd_engine`, when those
  // players are engines, tell when playback ended by itself; null otherwise.
  DesktopPlayer(MediaPlayer& media, CdPlayer& cd, PlayerEngine* media_engine,
                PlayerEngine* cd_engine, const Clock& clock);
  DesktopPlayer(const DesktopPlayer&) = delete;
  DesktopPlayer& operator=(const DesktopPlayer&) = delete;

  // The players for the program to drive in place of the given ones.
  MediaPlayer& media() { return watched_media_; }
  CdPlayer& cd() { return watched_cd_; }

  // The program whose commands the actions run; before any action.
  void Attach(Program& program) { program_ = &program; }
  // Runs after every call the program makes on the players (on the loop
  // thread, inside the command that made it). Until it is set the players
  // are only passed through: what the desktop reads is not gathered.
  void SetChangeListener(std::function<void()> listener) { on_change_ = std::move(listener); }

  // What the desktop reads. All on the loop thread.
  bool cd_mode() const;
  PlaybackStatus Status() const;
  // 0.0 to 1.0: the MP3 player's volume as ".vol" counts it, 0 when muted;
  // 1 in CD mode, where it cannot be set.
  double Volume() const;
  TrackMetadata Metadata() const;
  std::int64_t PositionUs() const;
  // Playback may have moved on by itself (a file's end, the CD's next
  // track): reads the players anew. True when anything the desktop reads
  // may have changed.
  bool Poll();

  // The actions, each the command the user would say (none for an action the
  // mode does not offer). Run them on the loop outside any bus callback: a
  // command may wait, and ".exit" ends the program.
  void Play();
  void Pause();
  void PlayPause();
  void Stop();
  void Next();
  void Previous();
  // `level` must be a number; below 0 counts as 0, above 1 as 1; rounded to
  // the nearest whole percent, halves up.
  void SetVolume(double level);
  void Raise();
  void Quit();

  // The percent ".vol" is given for `level` (a number).
  static int VolumePercent(double level);

 private:
  class WatchedMedia final : public MediaPlayer {
   public:
    WatchedMedia(DesktopPlayer& owner, MediaPlayer& inner) : owner_(owner), inner_(inner) {}
    bool OpenFile(const Text& path) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void SetMute(bool mute) override;
    void SetVolume(std::int32_t volume) override;
    double Duration() override { return inner_.Duration(); }

   private:
    DesktopPlayer& owner_;
    MediaPlayer& inner_;
  };

  class WatchedCd final : public CdPlayer {
   public:
    WatchedCd(DesktopPlayer& owner, CdPlayer& inner) : owner_(owner), inner_(inner) {}
    CdReply CdPlay() override { return Moved(inner_.CdPlay(), kPlays); }
    CdReply CdLength() override { return inner_.CdLength(); }
    CdReply CdTrackLength(const Text& track) override { return inner_.CdTrackLength(track); }
    CdReply CdStop() override { return Moved(inner_.CdStop(), kStops); }
    CdReply CdNext() override { return Moved(inner_.CdNext(), kPlays); }
    CdReply CdPrevious() override { return Moved(inner_.CdPrevious(), kPlays); }
    CdReply CdCurrentTrack() override;
    CdReply CdPlayTrack(const Text& track) override {
      return Moved(inner_.CdPlayTrack(track), kPlays);
    }
    CdReply CdCloseDoor() override { return Moved(inner_.CdCloseDoor(), kStops); }
    CdReply CdOpenDoor() override { return Moved(inner_.CdOpenDoor(), kStops); }
    CdPlayer& inner() { return inner_; }

   private:
    static constexpr bool kPlays = true;
    static constexpr bool kStops = false;
    // After a call that moves the disc: plays afterwards when it worked and
    // `plays`.
    CdReply Moved(CdReply reply, bool plays);
    DesktopPlayer& owner_;
    CdPlayer& inner_;
  };

  // What the desktop shows of the file at `path`, `seconds` long.
  TrackMetadata FileTrack(const Text& path, double seconds) const;
  void Say(TextView line);
  void Changed();
  PlaybackStatus Mp3Status() const;
  PlaybackStatus CdStatus() const;
  // The CD's track as `reply` (of CdCurrentTrack) gives it.
  void CdTrackIs(const CdReply& reply);

  WatchedMedia watched_media_;
  WatchedCd watched_cd_;
  PlayerEngine* media_engine_;
  PlayerEngine* cd_engine_;
  const Clock& clock_;
  Program* program_ = nullptr;
  std::function<void()> on_change_;

  // The MP3 player as its calls left it.
  PlaybackStatus mp3_status_ = PlaybackStatus::kStopped;
  Text last_path_;  // the file last opened
  TrackMetadata mp3_track_;
  std::int64_t files_opened_ = 0;
  std::int32_t volume_ = MediaPlayer::kMaxVolume;
  bool muted_ = false;
  // Position: seconds played before `since`, and since when it plays.
  double played_ = 0;
  double since_ = 0;

  // The CD.
  bool cd_used_ = false;     // a command has reached the disc
  bool cd_playing_ = false;  // as the calls left it, where no engine tells
  int cd_track_ = 0;         // 0: not known yet
  TrackMetadata cd_track_info_;
  double cd_since_ = 0;
};

}  // namespace zolva
