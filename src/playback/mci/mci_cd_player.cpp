#include "playback/mci/mci_cd_player.h"

// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <cstdint>
#include <optional>
#include <string>

#include "playback/cd_text.h"
#include "util/win32/unique_handle.h"

namespace zolva {
namespace {

Text Wide(const std::string& s) { return FromCodePage(s); }

// Commands go without "wait": MCI then returns once the device has taken the
// command, and "play ... wait" would hold the loop until the disc has played
// to its end. What the cdaudio driver does at once it still does before
// returning (open, status, set, stop, seek: the drive answers each in one
// request), and it reports a play it cannot start. "notify" would only post
// a completion message, which the player has no use for.
class MciCdPlayer final : public CdPlayer {
 public:
  // The device's alias is this player's own, so two players in one process
  // never address each other's device.
  explicit MciCdPlayer(std::string drive)
      : drive_(std::move(drive)),
        alias_(u"zolva_cd_" +
               FromCodePage(std::to_string(reinterpret_cast<std::uintptr_t>(this)))) {}

  CdReply CdPlay() override {
    if (const auto ready = Ready(); !ready) return ready.failure();
    const CdReply mode = Send(u"status " + alias_ + u" mode");
    if (mode && *mode == u"playing") return CdReply::Ok();
    const CdReply track = Send(u"status " + alias_ + u" current track");
    if (!track) return track;
    return Done(Send(u"play " + alias_ + u" from " + *track));
  }

  CdReply CdLength() override {
    if (const auto ready = Ready(); !ready) return ready.failure();
    return Length(u"status " + alias_ + u" length");
  }

  CdReply CdTrackLength(const Text& track) override {
    if (const auto ready = Ready(); !ready) return ready.failure();
    auto n = Track(track);
    if (!n) return CdReply::Fail(u"no track " + track + u" on this disc");
    return Length(u"status " + alias_ + u" length track " + DecimalText(*n));
  }

  CdReply CdStop() override {
    if (const auto ready = Ready(); !ready) return ready.failure();
    return Done(Send(u"stop " + alias_));
  }

  CdReply CdNext() override { return Step(+1); }
  CdReply CdPrevious() override { return Step(-1); }

  CdReply CdCurrentTrack() override {
    if (const auto ready = Ready(); !ready) return ready.failure();
    return Send(u"status " + alias_ + u" current track");
  }

  CdReply CdPlayTrack(const Text& track) override {
    if (const auto ready = Ready(); !ready) return ready.failure();
    auto n = Track(track);
    if (!n) return CdReply::Fail(u"no track " + track + u" on this disc");
    return Done(Send(u"play " + alias_ + u" from " + DecimalText(*n)));
  }

  CdReply CdOpenDoor() override {
    if (const auto ready = Ready(); !ready) return ready.failure();
    return Done(Send(u"set " + alias_ + u" door open"));
  }
  CdReply CdCloseDoor() override {
    if (const auto ready = Ready(); !ready) return ready.failure();
    return Done(Send(u"set " + alias_ + u" door closed"));
  }

 private:
  // Sends a command string: the device's answer, or MCI's text for the error.
  static Result<Text, Text> Send(const Text& command) {
    wchar_t answer[128] = {};
    const MCIERROR rc = mciSendStringW(reinterpret_cast<LPCWSTR>(command.c_str()), answer,
                                       DWORD(std::size(answer)), nullptr);
    if (rc == 0) return Result<Text, Text>::Ok(reinterpret_cast<const char16_t*>(answer));
    wchar_t text[256] = {};
    Text error;
    if (mciGetErrorStringW(rc, text, DWORD(std::size(text)))) {
      error = reinterpret_cast<const char16_t*>(text);
    }
    if (error.empty()) error = u"CD audio error " + DecimalText(long(rc));
    return Failure{std::move(error)};
  }

  // A call's reply: done (with no value), or the error.
  static CdReply Done(const CdReply& sent) { return sent ? CdReply::Ok() : sent; }

  // Opens the device once; the reason when it cannot (no drive, no disc).
  Result<void, Text> Ready() {
    if (!device_) {
      Text open = u"open ";
      open += drive_.empty() ? Text(u"cdaudio") : Wide(drive_) + u" type cdaudio";
      open += u" alias " + alias_ + u" shareable";
      const CdReply opened = Send(open);
      if (!opened) return Failure{u"cannot open the CD drive: " + opened.reason()};
      device_.Reset(mciGetDeviceIDW(reinterpret_cast<LPCWSTR>(alias_.c_str())));
      if (!device_) {
        Send(u"close " + alias_);
        return Failure{u"cannot open the CD drive"};
      }
      const CdReply format = Send(u"set " + alias_ + u" time format tmsf");
      if (!format) return format.failure();
    }
    const CdReply present = Send(u"status " + alias_ + u" media present");
    if (!present) return present.failure();
    if (*present != u"true") return Failure{u"no disc"};
    return {};
  }

  int TrackCount() {
    const CdReply n = Send(u"status " + alias_ + u" number of tracks");
    return n ? ParseTrackNumber(*n).value_or(0) : 0;
  }

  std::optional<int> Track(const Text& typed) {
    auto n = ParseTrackNumber(typed);
    if (!n || *n < 1 || *n > TrackCount()) return std::nullopt;
    return n;
  }

  CdReply Step(int delta) {
    if (const auto ready = Ready(); !ready) return ready.failure();
    const CdReply track = Send(u"status " + alias_ + u" current track");
    if (!track) return track;
    const int target = ParseTrackNumber(*track).value_or(1) + delta;
    if (target < 1) return CdReply::Fail(u"already at the first track");
    if (target > TrackCount()) return CdReply::Fail(u"already at the last track");
    const CdReply mode = Send(u"status " + alias_ + u" mode");
    const Text to = DecimalText(target);
    if (mode && *mode == u"playing") return Done(Send(u"play " + alias_ + u" from " + to));
    return Done(Send(u"seek " + alias_ + u" to " + to));
  }

  // MCI gives lengths as "mm:ss:ff" (or "tt:mm:ss:ff"); we give "mm:ss".
  CdReply Length(const Text& command) {
    const CdReply answer = Send(command);
    if (!answer) return answer;
    long long parts[4] = {};
    int count = 0;
    long long value = 0;
    for (char16_t c : *answer + u":") {
      if (c >= u'0' && c <= u'9') {
        value = value * 10 + (c - u'0');
      } else if (c == u':' && count < 4) {
        parts[count++] = value;
        value = 0;
      }
    }
    if (count < 3) return CdReply::Fail(u"unreadable length " + *answer);
    return CdReply::Ok(MinutesSeconds(parts[count - 3] * 60 + parts[count - 2]));
  }

  const std::string drive_;
  const Text alias_;
  UniqueMciDevice device_;  // closed when the player goes
};

}  // namespace

std::unique_ptr<CdPlayer> MakeMciCdPlayer(std::string drive) {
  return std::make_unique<MciCdPlayer>(std::move(drive));
}

}  // namespace zolva
