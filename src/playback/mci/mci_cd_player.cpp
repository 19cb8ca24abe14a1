#include "playback/mci/mci_cd_player.h"

// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <cstdint>
#include <optional>
#include <string>

#include "playback/cd_text.h"

namespace zolva {
namespace {

Text Wide(const std::string& s) { return FromCodePage(s); }

class MciCdPlayer final : public CdPlayer {
 public:
  // The device's alias is this player's own, so two players in one process
  // never address each other's device.
  explicit MciCdPlayer(std::string drive)
      : drive_(std::move(drive)),
        alias_(u"zolva_cd_" +
               FromCodePage(std::to_string(reinterpret_cast<std::uintptr_t>(this)))) {}
  ~MciCdPlayer() override {
    if (open_) Send(u"close " + alias_);
  }

  CdReply CdPlay() override {
    if (auto why = Ready()) return CdReply::Fail(*why);
    auto mode = Ask(u"status " + alias_ + u" mode");
    if (mode && *mode == u"playing") return CdReply::Ok();
    auto track = Ask(u"status " + alias_ + u" current track");
    if (!track) return Failed();
    return Done(Send(u"play " + alias_ + u" from " + *track));
  }

  CdReply CdLength() override {
    if (auto why = Ready()) return CdReply::Fail(*why);
    return Length(u"status " + alias_ + u" length");
  }

  CdReply CdTrackLength(const Text& track) override {
    if (auto why = Ready()) return CdReply::Fail(*why);
    auto n = Track(track);
    if (!n) return CdReply::Fail(u"no track " + track + u" on this disc");
    return Length(u"status " + alias_ + u" length track " + DecimalText(*n));
  }

  CdReply CdStop() override {
    if (auto why = Ready()) return CdReply::Fail(*why);
    return Done(Send(u"stop " + alias_));
  }

  CdReply CdNext() override { return Step(+1); }
  CdReply CdPrevious() override { return Step(-1); }

  CdReply CdCurrentTrack() override {
    if (auto why = Ready()) return CdReply::Fail(*why);
    auto track = Ask(u"status " + alias_ + u" current track");
    if (!track) return Failed();
    return CdReply::Ok(*track);
  }

  CdReply CdPlayTrack(const Text& track) override {
    if (auto why = Ready()) return CdReply::Fail(*why);
    auto n = Track(track);
    if (!n) return CdReply::Fail(u"no track " + track + u" on this disc");
    return Done(Send(u"play " + alias_ + u" from " + DecimalText(*n)));
  }

  CdReply CdOpenDoor() override {
    if (auto why = Ready()) return CdReply::Fail(*why);
    return Done(Send(u"set " + alias_ + u" door open"));
  }
  CdReply CdCloseDoor() override {
    if (auto why = Ready()) return CdReply::Fail(*why);
    return Done(Send(u"set " + alias_ + u" door closed"));
  }

 private:
  // Sends a command string and waits for it; keeps the answer and error.
  bool Send(const Text& command) {
    wchar_t answer[128] = {};
    const Text full = command + u" wait";
    const MCIERROR rc = mciSendStringW(reinterpret_cast<LPCWSTR>(full.c_str()), answer,
                                       DWORD(std::size(answer)), nullptr);
    answer_ = reinterpret_cast<const char16_t*>(answer);
    error_.clear();
    if (rc == 0) return true;
    wchar_t text[256] = {};
    if (mciGetErrorStringW(rc, text, DWORD(std::size(text)))) {
      error_ = reinterpret_cast<const char16_t*>(text);
    }
    if (error_.empty()) error_ = u"CD audio error " + DecimalText(long(rc));
    return false;
  }

  std::optional<Text> Ask(const Text& command) {
    if (!Send(command)) return std::nullopt;
    return answer_;
  }

  CdReply Failed() const { return CdReply::Fail(error_); }
  CdReply Done(bool ok) const { return ok ? CdReply::Ok() : Failed(); }

  // Opens the device once; the reason when it cannot (no drive, no disc).
  std::optional<Text> Ready() {
    if (!open_) {
      Text open = u"open ";
      open += drive_.empty() ? Text(u"cdaudio") : Wide(drive_) + u" type cdaudio";
      open += u" alias " + alias_ + u" shareable";
      if (!Send(open)) return u"cannot open the CD drive: " + error_;
      open_ = true;
      if (!Send(u"set " + alias_ + u" time format tmsf")) return error_;
    }
    auto present = Ask(u"status " + alias_ + u" media present");
    if (!present) return error_;
    if (*present != u"true") return Text(u"no disc");
    return std::nullopt;
  }

  int TrackCount() {
    auto n = Ask(u"status " + alias_ + u" number of tracks");
    return n ? ParseTrackNumber(*n).value_or(0) : 0;
  }

  std::optional<int> Track(const Text& typed) {
    auto n = ParseTrackNumber(typed);
    if (!n || *n < 1 || *n > TrackCount()) return std::nullopt;
    return n;
  }

  CdReply Step(int delta) {
    if (auto why = Ready()) return CdReply::Fail(*why);
    auto track = Ask(u"status " + alias_ + u" current track");
    if (!track) return Failed();
    const int target = ParseTrackNumber(*track).value_or(1) + delta;
    if (target < 1) return CdReply::Fail(u"already at the first track");
    if (target > TrackCount()) return CdReply::Fail(u"already at the last track");
    auto mode = Ask(u"status " + alias_ + u" mode");
    const Text to = DecimalText(target);
    if (mode && *mode == u"playing") return Done(Send(u"play " + alias_ + u" from " + to));
    return Done(Send(u"seek " + alias_ + u" to " + to));
  }

  // MCI gives lengths as "mm:ss:ff" (or "tt:mm:ss:ff"); we give "mm:ss".
  CdReply Length(const Text& command) {
    auto answer = Ask(command);
    if (!answer) return Failed();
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
  bool open_ = false;
  Text answer_, error_;
};

}  // namespace

std::unique_ptr<CdPlayer> MakeMciCdPlayer(std::string drive) {
  return std::make_unique<MciCdPlayer>(std::move(drive));
}

}  // namespace zolva
