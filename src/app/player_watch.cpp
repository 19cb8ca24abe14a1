#include "app/player_watch.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "library/path_text.h"
#include "tags/mp3info.h"

namespace zolva {
namespace {

constexpr double kMicroseconds = 1e6;
// ".vol N" sets N * 25 - 2500 hundredths of a decibel.
constexpr double kVolFloor = -2500.0;

std::int64_t Microseconds(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  return static_cast<std::int64_t>(std::llround(seconds * kMicroseconds));
}

// "file://" and the path's bytes, each but the unreserved ones and "/" as %XX.
std::string FileUrl(const Text& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string bytes = ToFsPath(path).string();
  std::string url = "file://";
  for (const unsigned char c : bytes) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0xF];
    }
  }
  return url;
}

// A tag field as the desktop shows it: empty when the file has no tag or
// leaves the field empty.
Text ShownTag(const std::string& block, TagField field) {
  if (block.rfind("TAG", 0) != 0) return {};
  Text value = TagFieldOfBlock(block, field);
  return value == u"n/a" ? Text() : value;
}

// "mm:ss" (minutes may run past two digits) in microseconds; 0 when it is not.
std::int64_t MinutesSecondsUs(const Text& text) {
  const std::string s = ToUtf8(text);
  const std::size_t colon = s.find(':');
  if (colon == std::string::npos) return 0;
  long long minutes = 0;
  long long seconds = 0;
  const auto m = std::from_chars(s.data(), s.data() + colon, minutes);
  const auto sec = std::from_chars(s.data() + colon + 1, s.data() + s.size(), seconds);
  if (m.ec != std::errc() || m.ptr != s.data() + colon || sec.ec != std::errc() ||
      sec.ptr != s.data() + s.size()) {
    return 0;
  }
  return (minutes * 60 + seconds) * static_cast<std::int64_t>(kMicroseconds);
}

}  // namespace

PlayerWatch::PlayerWatch(MediaPlayer& media, CdPlayer& cd, PlayerEngine* media_engine,
                         PlayerEngine* cd_engine, const Clock& clock)
    : watched_media_(*this, media),
      watched_cd_(*this, cd),
      media_engine_(media_engine),
      cd_engine_(cd_engine),
      clock_(clock) {}

// ---- Watching the players ----

bool PlayerWatch::WatchedMedia::OpenFile(const Text& path) {
  const bool opened = ForwardingMediaPlayer::OpenFile(path);
  PlayerWatch& o = owner_;
  if (opened) {
    o.last_path_ = path;
    o.mp3_status_ = PlaybackStatus::kPlaying;
    o.played_ = 0;
    o.since_ = o.clock_.Now();
    ++o.files_opened_;
    // Unwatched, the program reads nothing more of the file than it always did.
    if (o.on_change_) o.mp3_track_ = o.FileTrack(path, inner().Duration());
  }
  o.Changed();
  return opened;
}

TrackMetadata PlayerWatch::FileTrack(const Text& path, double seconds) const {
  TrackMetadata track;
  track.id = files_opened_;
  const std::string block = ReadTagBlock(path);
  track.title = ShownTag(block, TagField::kSongTitle);
  if (track.title.empty()) {
    const std::size_t slash = path.rfind(kPathSeparator);
    track.title = slash == Text::npos ? path : path.substr(slash + 1);
    if (track.title.ends_with(u".mp3")) track.title.resize(track.title.size() - 4);
  }
  track.artist = ShownTag(block, TagField::kArtist);
  track.album = ShownTag(block, TagField::kAlbumName);
  track.url = FileUrl(path);
  track.length_us = Microseconds(seconds);
  return track;
}

void PlayerWatch::WatchedMedia::Play() {
  ForwardingMediaPlayer::Play();
  PlayerWatch& o = owner_;
  if (!o.last_path_.empty() && o.mp3_status_ != PlaybackStatus::kPlaying) {
    if (o.mp3_status_ == PlaybackStatus::kStopped) o.played_ = 0;  // a stop rewound it
    o.mp3_status_ = PlaybackStatus::kPlaying;
    o.since_ = o.clock_.Now();
  }
  o.Changed();
}

void PlayerWatch::WatchedMedia::Pause() {
  ForwardingMediaPlayer::Pause();
  PlayerWatch& o = owner_;
  if (o.Mp3Status() == PlaybackStatus::kPlaying) {
    o.played_ += o.clock_.Now() - o.since_;
    o.mp3_status_ = PlaybackStatus::kPaused;
  }
  o.Changed();
}

void PlayerWatch::WatchedMedia::Stop() {
  ForwardingMediaPlayer::Stop();
  owner_.mp3_status_ = PlaybackStatus::kStopped;
  owner_.played_ = 0;
  owner_.Changed();
}

void PlayerWatch::WatchedMedia::SetMute(bool mute) {
  ForwardingMediaPlayer::SetMute(mute);
  owner_.muted_ = mute;
  owner_.Changed();
}

void PlayerWatch::WatchedMedia::SetVolume(std::int32_t volume) {
  ForwardingMediaPlayer::SetVolume(volume);
  owner_.volume_ = std::clamp(volume, kMinVolume, kMaxVolume);
  owner_.Changed();
}

CdReply PlayerWatch::WatchedCd::Passed(CdCall call, const std::optional<Text>&, CdReply reply) {
  PlayerWatch& o = owner_;
  bool plays = false;
  switch (call) {
    case CdCall::kLength:
    case CdCall::kTrackLength:
      return reply;
    case CdCall::kCurrentTrack:
      o.cd_used_ = true;
      o.CdTrackIs(reply);
      o.Changed();
      return reply;
    case CdCall::kPlay:
    case CdCall::kNext:
    case CdCall::kPrevious:
    case CdCall::kPlayTrack:
      plays = true;
      break;
    case CdCall::kStop:
    case CdCall::kCloseDoor:
    case CdCall::kOpenDoor:
      break;
  }
  // A call that moves the disc: it plays afterwards when it worked and plays.
  o.cd_used_ = true;
  if (reply.ok()) {
    o.cd_playing_ = plays;
    o.cd_since_ = o.clock_.Now();
    // The track it moved to, read past the trace (an open tray has none).
    if (plays && o.on_change_) o.CdTrackIs(inner().CdCurrentTrack());
  }
  o.Changed();
  return reply;
}

void PlayerWatch::CdTrackIs(const CdReply& reply) {
  if (!reply.ok() || !on_change_) return;
  int track = 0;
  const std::string digits = ToUtf8(*reply);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), track);
  if (ec != std::errc() || end != digits.data() + digits.size() || track <= 0) return;
  if (track == cd_track_) return;
  cd_track_ = track;
  cd_track_info_ = TrackMetadata{};
  cd_track_info_.id = track;
  cd_track_info_.title = u"Track " + *reply;
  if (const CdReply length = watched_cd_.inner().CdTrackLength(*reply); length.ok()) {
    cd_track_info_.length_us = MinutesSecondsUs(*length);
  }
}

void PlayerWatch::Changed() {
  if (on_change_) on_change_();
}

// ---- What the desktop reads ----

PlaybackStatus PlayerWatch::Mp3Status() const {
  // The engine knows when a file has played to its end.
  if (media_engine_ != nullptr && mp3_status_ != PlaybackStatus::kStopped &&
      media_engine_->state() != PlayerEngine::State::kPlaying &&
      media_engine_->state() != PlayerEngine::State::kPaused) {
    return PlaybackStatus::kStopped;
  }
  return mp3_status_;
}

PlaybackStatus PlayerWatch::CdStatus() const {
  if (cd_engine_ == nullptr) {
    return cd_playing_ ? PlaybackStatus::kPlaying : PlaybackStatus::kStopped;
  }
  return cd_engine_->state() == PlayerEngine::State::kPlaying ? PlaybackStatus::kPlaying
                                                              : PlaybackStatus::kStopped;
}

double PlayerWatch::Mp3Volume() const {
  if (muted_) return 0.0;
  return std::clamp((volume_ - kVolFloor) / (-kVolFloor), 0.0, 1.0);
}

std::int64_t PlayerWatch::CdPositionUs() const {
  if (CdStatus() != PlaybackStatus::kPlaying) return 0;
  return std::min(Microseconds(clock_.Now() - cd_since_), cd_track_info_.length_us);
}

std::int64_t PlayerWatch::Mp3PositionUs() const {
  double seconds = 0;
  switch (Mp3Status()) {
    case PlaybackStatus::kStopped:
      return 0;
    case PlaybackStatus::kPaused:
      seconds = played_;
      break;
    case PlaybackStatus::kPlaying:
      seconds = played_ + (clock_.Now() - since_);
      break;
  }
  const std::int64_t us = Microseconds(seconds);
  return mp3_track_.length_us > 0 ? std::min(us, mp3_track_.length_us) : us;
}

void PlayerWatch::SetEndListener(const std::function<void()>& ended) {
  if (media_engine_ != nullptr) media_engine_->SetEndListener(ended);
  if (cd_engine_ != nullptr) cd_engine_->SetEndListener(ended);
}

bool PlayerWatch::MovesUntold() const {
  if (media_engine_ == nullptr && Mp3Status() == PlaybackStatus::kPlaying) return true;
  return cd_used_ && CdStatus() == PlaybackStatus::kPlaying;
}

bool PlayerWatch::Poll() {
  bool moved = false;
  if (mp3_status_ != PlaybackStatus::kStopped && Mp3Status() == PlaybackStatus::kStopped) {
    mp3_status_ = PlaybackStatus::kStopped;  // played to its end
    played_ = 0;
    moved = true;
  }
  if (cd_used_) {
    const bool playing = CdStatus() == PlaybackStatus::kPlaying;
    if (playing) {
      const int before = cd_track_;
      CdTrackIs(watched_cd_.inner().CdCurrentTrack());
      if (cd_track_ != before) {
        cd_since_ = clock_.Now();
        moved = true;
      }
    }
    if (cd_engine_ != nullptr && playing != cd_playing_) {
      cd_playing_ = playing;
      moved = true;
    }
  }
  return moved;
}

}  // namespace zolva
