/*
 * Plays an audio CD by handing the player engine a decoder that reads raw sectors through libcdio.
 * Nearly every command first makes sure the table of contents is loaded, then works from that
 * cached track list; the door commands drop the list so that the next command reads it again.
 * Starting a track opens a second disc handle for the decoder, which the engine reads on its own
 * thread. The decoder reports its position through a shared atomic, and the player turns that
 * sector back into a track number.
 */
#include "playback/cdio/cdio_player.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "playback/cd_text.h"
#include "playback/cue_sheet.h"
#include "playback/player_engine.h"

namespace zolva {
namespace {

constexpr int kSectorsPerSecond = CDIO_CD_FRAMES_PER_SEC;  // 75
constexpr int kSectorsPerRead = 8;

struct CdioDeleter {
  void operator()(CdIo_t* p) const { cdio_destroy(p); }
};
using CdioHandle = std::unique_ptr<CdIo_t, CdioDeleter>;

void QuietLog(cdio_log_level_t, const char*) {}

// Ignores ASCII case, so "DISC.CUE" counts; the size test keeps the iterator arithmetic in range
// and also turns away a bare ".cue".
bool IsImage(const std::string& device) {
  return device.size() > 4 &&
         std::equal(device.end() - 4, device.end(), ".cue",
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// The disc, or why not: `fallback` when the library gives no reason.
Result<CdioHandle, Text> OpenDisc(const std::string& device, Text fallback) {
  // The empty name is tested first because it means the default drive. The handle stays null when
  // opening fails, and the one check at the end covers all three ways of opening.
  CdioHandle disc;
  if (device.empty()) {
    disc.reset(cdio_open(nullptr, DRIVER_DEVICE));
  } else if (IsImage(device)) {
    // The library reads a sheet without checking it; it sees only sound ones.
    const Result<void> usable = CheckCueImage(device);
    if (!usable) return Failure{u"not a usable CD image: " + FromUtf8(usable.reason())};
    disc.reset(cdio_open_cue(device.c_str()));
  } else {
    disc.reset(cdio_open(device.c_str(), DRIVER_UNKNOWN));
  }
  if (!disc) return Failure{std::move(fallback)};
  return disc;
}

// Sectors run from start up to but not including end. Load takes end from the start of the next
// track, so neighbours touch exactly; PlayFrom depends on that to join them.
struct Track {
  int number;
  lsn_t start;
  lsn_t end;  // one past the last sector
  bool audio;
};

// Plays sectors from one track's start to the end of the run of audio
// tracks after it, publishing the sector it has reached.
class CdSectorDecoder final : public Decoder {
 public:
  CdSectorDecoder(CdioHandle disc, lsn_t start, lsn_t end, std::shared_ptr<std::atomic<int>> at)
      : disc_(std::move(disc)), start_(start), end_(end), next_(start), at_(std::move(at)) {
    *at_ = start_;
  }

  PcmFormat Format() const override { return {44100, 2}; }
  // A sector is 1/75 second, so 750 sectors give 10.0 seconds.
  double Length() const override { return double(end_ - start_) / kSectorsPerSecond; }

  long Read(std::int16_t* out, std::size_t max_frames) override {
    // An equal position and size means the buffer is used up, which also holds before the first
    // read and after Rewind. A block is then fetched: normally 8 sectors of 2352 bytes, 18816
    // bytes or 4704 frames, and fewer at the end of the run. A call may return fewer frames than
    // asked for, as it never spans two blocks.
    if (pos_ == bytes_.size()) {
      if (next_ >= end_) return 0;
      const int n = std::min<int>(kSectorsPerRead, end_ - next_);
      bytes_.resize(std::size_t(n) * CDIO_CD_FRAMESIZE_RAW);
      if (cdio_read_audio_sectors(disc_.get(), bytes_.data(), next_, n) != DRIVER_OP_SUCCESS) {
        // Leaves the buffer empty and next_ where it was, so another Read tries the same sectors
        // again.
        bytes_.clear();
        pos_ = 0;
        return -1;
      }
      *at_ = next_;
      // The position published just before is the start of this block, so it moves in steps of up
      // to 8 sectors and shows what was read, not what is heard.
      next_ += n;
      pos_ = 0;
    }
    // CD audio is little-endian 16-bit stereo whatever the host.
    const std::size_t frames = std::min(max_frames, (bytes_.size() - pos_) / 4);
    // Four bytes make one frame, two per sample with the low byte first: 0x34, 0x12 becomes
    // 0x1234.
    for (std::size_t i = 0; i < frames * 2; ++i) {
      const unsigned char* b = &bytes_[pos_ + 2 * i];
      out[i] = static_cast<std::int16_t>(std::uint16_t(b[0] | (b[1] << 8)));
    }
    pos_ += frames * 4;
    return static_cast<long>(frames);
  }

  bool Rewind() override {
    next_ = start_;
    bytes_.clear();
    pos_ = 0;
    *at_ = start_;
    return true;
  }

 private:
  CdioHandle disc_;  // its own handle: the engine thread reads while we query
  const lsn_t start_, end_;
  lsn_t next_;
  std::vector<unsigned char> bytes_;
  std::size_t pos_ = 0;
  std::shared_ptr<std::atomic<int>> at_;
};

class CdioPlayer final : public CdPlayer {
 public:
  // The engine gets no decoder factory, because PlayFrom hands it decoders already built.
  CdioPlayer(std::string device, std::unique_ptr<AudioOutput> output)
      : device_(std::move(device)), engine_(nullptr, std::move(output)) {}

  CdReply CdPlay() override {
    if (const auto loaded = Load(); !loaded) return loaded.failure();
    // Leaves a playing disc undisturbed. In any other state, paused included, the current track
    // starts from its beginning.
    if (engine_.state() == PlayerEngine::State::kPlaying) return CdReply::Ok();
    return PlayFrom(CurrentTrack());
  }

  CdReply CdLength() override {
    if (const auto loaded = Load(); !loaded) return loaded.failure();
    // Spans the first track's start to the last one's end, data tracks included. Integer division
    // drops the part second: 13600 sectors / 75 is 181, shown as "03:01".
    return CdReply::Ok(
        MinutesSeconds((tracks_.back().end - tracks_.front().start) / kSectorsPerSecond));
  }

  CdReply CdTrackLength(const Text& track) override {
    if (const auto loaded = Load(); !loaded) return loaded.failure();
    const Track* t = Find(track);
    if (!t) return CdReply::Fail(u"no track " + track + u" on this disc");
    return CdReply::Ok(MinutesSeconds((t->end - t->start) / kSectorsPerSecond));
  }

  CdReply CdStop() override {
    if (const auto loaded = Load(); !loaded) return loaded.failure();
    // Must come before Unload: once the engine no longer plays, CurrentTrack can't use the
    // position and falls back on selected_.
    selected_ = CurrentTrack();
    engine_.Unload();
    return CdReply::Ok();
  }

  CdReply CdNext() override { return Step(+1); }
  CdReply CdPrevious() override { return Step(-1); }

  CdReply CdCurrentTrack() override {
    if (const auto loaded = Load(); !loaded) return loaded.failure();
    return CdReply::Ok(DecimalText(CurrentTrack()));
  }

  CdReply CdPlayTrack(const Text& track) override {
    if (const auto loaded = Load(); !loaded) return loaded.failure();
    const Track* t = Find(track);
    if (!t) return CdReply::Fail(u"no track " + track + u" on this disc");
    return PlayFrom(t->number);
  }

  CdReply CdOpenDoor() override { return Door(/*open=*/true); }
  CdReply CdCloseDoor() override { return Door(/*open=*/false); }

 private:
  // Reads the table of contents when it is not known yet; the reason when
  // there is no drive or no audio disc.
  Result<void, Text> Load() {
    // A list already read is kept until Door clears it. After success it holds at least one track,
    // which the callers' front() and back() need.
    if (!tracks_.empty()) return {};
    const Result<CdioHandle, Text> opened =
        OpenDisc(device_, device_.empty() ? u"no CD drive" : u"cannot open " + FromUtf8(device_));
    if (!opened) return opened.failure();
    CdIo_t* const disc = opened->get();
    const track_t first = cdio_get_first_track_num(disc);
    const track_t last = cdio_get_last_track_num(disc);
    if (first == CDIO_INVALID_TRACK || last == CDIO_INVALID_TRACK || last < first) {
      return Failure{u"no disc"};
    }
    // Filled apart from tracks_, so a failure halfway leaves that empty and the next command reads
    // the disc afresh.
    std::vector<Track> tracks;
    for (int n = first; n <= last; ++n) {
      const lsn_t start = cdio_get_track_lsn(disc, track_t(n));
      // The last track has no successor, so the lead-out marks its end.
      const lsn_t next =
          cdio_get_track_lsn(disc, track_t(n == last ? CDIO_CDROM_LEADOUT_TRACK : n + 1));
      if (start == CDIO_INVALID_LSN || next == CDIO_INVALID_LSN || next <= start) {
        return Failure{u"cannot read the disc's contents"};
      }
      const bool audio = cdio_get_track_format(disc, track_t(n)) == TRACK_FORMAT_AUDIO;
      tracks.push_back({n, start, next, audio});
    }
    tracks_ = std::move(tracks);
    return {};
  }

  const Track* Find(const Text& typed) const {
    const auto n = ParseTrackNumber(typed);
    if (!n) return nullptr;
    for (const Track& t : tracks_) {
      if (t.number == *n) return &t;
    }
    return nullptr;
  }

  const Track& ByNumber(int number) const {
    for (const Track& t : tracks_) {
      if (t.number == number) return t;
    }
    return tracks_.front();
  }

  // The track being heard, else the one chosen, else the first.
  int CurrentTrack() const {
    // Needs a loaded track list. While playing or paused, the sector last published decides, so
    // the answer moves on by itself when playback runs into the next track; selected_ would still
    // name the track it began with.
    if (engine_.state() == PlayerEngine::State::kPlaying ||
        engine_.state() == PlayerEngine::State::kPaused) {
      const int at = at_->load();
      for (const Track& t : tracks_) {
        if (at >= t.start && at < t.end) return t.number;
      }
    }
    return selected_ ? selected_ : tracks_.front().number;
  }

  CdReply PlayFrom(int number) {
    const Track& t = ByNumber(number);
    if (!t.audio) return CdReply::Fail(u"track " + DecimalText(number) + u" is not audio");
    // With audio tracks 1 (0 to 1000) and 2 (1000 to 2500), data track 3 and audio track 4,
    // starting at 1 moves end to 1000, then 2500. Track 3 is skipped and track 4 does not start at
    // 2500, so the run stops there. This relies on tracks_ being in disc order.
    lsn_t end = t.end;  // on through the audio tracks that follow
    for (const Track& u : tracks_) {
      if (u.number > t.number && u.start == end && u.audio) end = u.end;
    }
    // Opened before any state changes, so a failure leaves the selection and whatever is playing
    // as they were.
    Result<CdioHandle, Text> reader = OpenDisc(device_, u"cannot read the disc");
    if (!reader) return reader.failure();
    selected_ = t.number;
    // A fresh position for the new stream: the old one may still be read
    // once on the engine thread before the switch.
    at_ = std::make_shared<std::atomic<int>>(t.start);
    engine_.Load(std::make_unique<CdSectorDecoder>(std::move(reader).value(), t.start, end, at_));
    return CdReply::Ok();
  }

  // The limits are the disc's own numbers, which need not begin at 1: on tracks 3 to 5, a step on
  // from 5 gives 6 and fails.
  CdReply Step(int delta) {
    if (const auto loaded = Load(); !loaded) return loaded.failure();
    const int target = CurrentTrack() + delta;
    if (target < tracks_.front().number) return CdReply::Fail(u"already at the first track");
    if (target > tracks_.back().number) return CdReply::Fail(u"already at the last track");
    if (engine_.state() == PlayerEngine::State::kPlaying) return PlayFrom(target);
    selected_ = target;
    return CdReply::Ok();
  }

  CdReply Door(bool open) {
    if (IsImage(device_)) return CdReply::Fail(u"a disc image has no door");
    engine_.Unload();
    tracks_.clear();  // the disc may change behind the door
    selected_ = 0;
    driver_return_code_t rc;
    if (open) {
      Result<CdioHandle, Text> opened = OpenDisc(device_, u"no CD drive");
      if (!opened) return CdReply::Fail(u"no CD drive");
      // Ownership leaves the smart pointer here, since the eject call takes the address of the raw
      // handle and clears it when it has freed it; a handle still set afterwards is destroyed by
      // hand.
      CdIo_t* disc = opened->release();
      rc = cdio_eject_media(&disc);  // frees the handle when it succeeds
      if (disc) cdio_destroy(disc);
    } else {
      driver_id_t driver = DRIVER_DEVICE;
      rc = cdio_close_tray(device_.empty() ? nullptr : device_.c_str(), &driver);
    }
    if (rc != DRIVER_OP_SUCCESS) {
      return CdReply::Fail(open ? u"the drive cannot open its door"
                                : u"the drive cannot close its door");
    }
    return CdReply::Ok();
  }

 public:
  PlayerEngine& engine() { return engine_; }

 private:
  const std::string device_;
  std::vector<Track> tracks_;
  int selected_ = 0;  // 0: none chosen yet
  std::shared_ptr<std::atomic<int>> at_ = std::make_shared<std::atomic<int>>(0);
  PlayerEngine engine_;  // last: its thread stops before the rest goes
};

}  // namespace

std::unique_ptr<CdPlayer> MakeCdioPlayer(std::string device, std::unique_ptr<AudioOutput> output) {
  return std::make_unique<CdioPlayer>(std::move(device), std::move(output));
}

// A ForwardingCdPlayer around the player gives null too, so pass the inner one. The pointer is
// valid only as long as the player.
PlayerEngine* CdioPlayerEngine(CdPlayer& player) {
  auto* cdio = dynamic_cast<CdioPlayer*>(&player);
  return cdio != nullptr ? &cdio->engine() : nullptr;
}

void QuietenCdLibraryLog() { cdio_log_set_handler(QuietLog); }

}  // namespace zolva
