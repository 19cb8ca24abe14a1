#pragma once
// What the players do, as the program's calls on them leave it: the state
// the desktop's media controls read. It wraps the players the program drives
// and sits under the trace: what it reads of the players for itself
// (lengths, the CD's track) is never a call the trace shows.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "playback/cd_player.h"
#include "playback/forwarding_players.h"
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

// All calls on the loop thread.
class PlayerWatch {
 public:
  // Watches `media` and `cd`. `media_engine` and `cd_engine`, when those
  // players are engines, tell when playback ended by itself; null otherwise.
  PlayerWatch(MediaPlayer& media, CdPlayer& cd, PlayerEngine* media_engine, PlayerEngine* cd_engine,
              const Clock& clock);
  PlayerWatch(const PlayerWatch&) = delete;
  PlayerWatch& operator=(const PlayerWatch&) = delete;

  // The players for the program to drive in place of the given ones.
  MediaPlayer& media() { return watched_media_; }
  CdPlayer& cd() { return watched_cd_; }

  // Runs after every call the program makes on the players (inside the
  // command that made it). Until it is set the players are only passed
  // through: what the desktop reads is not gathered.
  void SetChangeListener(std::function<void()> listener) { on_change_ = std::move(listener); }

  PlaybackStatus Mp3Status() const;
  PlaybackStatus CdStatus() const;
  // 0.0 to 1.0 as ".vol" counts it, 0 when muted.
  double Mp3Volume() const;
  const TrackMetadata& Mp3Track() const { return mp3_track_; }
  const TrackMetadata& CdTrack() const { return cd_track_info_; }
  std::int64_t Mp3PositionUs() const;
  std::int64_t CdPositionUs() const;
  // The file last opened; empty when none.
  const Text& last_path() const { return last_path_; }
  // Playback may have moved on by itself (a file's end, the CD's next
  // track): reads the players anew. True when anything read here may have
  // changed.
  bool Poll();
  // `ended` runs on a playback thread whenever an engine's stream stopped by
  // itself (see PlayerEngine::SetEndListener); null clears it.
  void SetEndListener(const std::function<void()>& ended);
  // True while playback may move on by itself with no engine to tell: the
  // CD's next track, or a file's end on a player that is no engine. Poll
  // then, now and again.
  bool MovesUntold() const;

 private:
  class WatchedMedia final : public ForwardingMediaPlayer {
   public:
    WatchedMedia(PlayerWatch& owner, MediaPlayer& inner)
        : ForwardingMediaPlayer(inner), owner_(owner) {}
    bool OpenFile(const Text& path) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void SetMute(bool mute) override;
    void SetVolume(std::int32_t volume) override;

   private:
    PlayerWatch& owner_;
  };

  class WatchedCd final : public ForwardingCdPlayer {
   public:
    WatchedCd(PlayerWatch& owner, CdPlayer& inner) : ForwardingCdPlayer(inner), owner_(owner) {}

   private:
    CdReply Passed(CdCall call, const std::optional<Text>& arg, CdReply reply) override;
    PlayerWatch& owner_;
  };

  // What the desktop shows of the file at `path`, `seconds` long.
  TrackMetadata FileTrack(const Text& path, double seconds) const;
  void Changed();
  // The CD's track as `reply` (of CdCurrentTrack) gives it.
  void CdTrackIs(const CdReply& reply);

  WatchedMedia watched_media_;
  WatchedCd watched_cd_;
  PlayerEngine* media_engine_;
  PlayerEngine* cd_engine_;
  const Clock& clock_;
  std::function<void()> on_change_;

  // The MP3 player as its calls left it.
  PlaybackStatus mp3_status_ = PlaybackStatus::kStopped;
  Text last_path_;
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
