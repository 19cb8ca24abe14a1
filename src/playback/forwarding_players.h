#pragma once
// Players that pass every call to another one: the base of observers that
// see the calls crossing into a player (the trace, the desktop's watch).
#include <cstdint>
#include <optional>
#include <string_view>

#include "playback/cd_player.h"
#include "playback/media_player.h"
#include "util/text.h"

namespace zolva {

// Each call goes to the inner player; an observer overrides the calls it
// sees and calls the base for the passing.
class ForwardingMediaPlayer : public MediaPlayer {
 public:
  explicit ForwardingMediaPlayer(MediaPlayer& inner) : inner_(inner) {}
  bool OpenFile(const Text& path) override { return inner_.OpenFile(path); }
  void Play() override { inner_.Play(); }
  void Pause() override { inner_.Pause(); }
  void Stop() override { inner_.Stop(); }
  void SetMute(bool mute) override { inner_.SetMute(mute); }
  void SetVolume(std::int32_t volume) override { inner_.SetVolume(volume); }
  double Duration() override { return inner_.Duration(); }

 protected:
  MediaPlayer& inner() { return inner_; }

 private:
  MediaPlayer& inner_;
};

// The CD player's calls, named as the trace names them.
enum class CdCall {
  kPlay,
  kLength,
  kTrackLength,
  kStop,
  kNext,
  kPrevious,
  kCurrentTrack,
  kPlayTrack,
  kCloseDoor,
  kOpenDoor
};
std::string_view CdCallName(CdCall call);

// Each call goes to the inner player, and its reply through Passed on its
// way back: an observer overrides Passed alone.
class ForwardingCdPlayer : public CdPlayer {
 public:
  explicit ForwardingCdPlayer(CdPlayer& inner) : inner_(inner) {}
  CdReply CdPlay() override { return Passed(CdCall::kPlay, {}, inner_.CdPlay()); }
  CdReply CdLength() override { return Passed(CdCall::kLength, {}, inner_.CdLength()); }
  CdReply CdTrackLength(const Text& track) override {
    return Passed(CdCall::kTrackLength, track, inner_.CdTrackLength(track));
  }
  CdReply CdStop() override { return Passed(CdCall::kStop, {}, inner_.CdStop()); }
  CdReply CdNext() override { return Passed(CdCall::kNext, {}, inner_.CdNext()); }
  CdReply CdPrevious() override { return Passed(CdCall::kPrevious, {}, inner_.CdPrevious()); }
  CdReply CdCurrentTrack() override {
    return Passed(CdCall::kCurrentTrack, {}, inner_.CdCurrentTrack());
  }
  CdReply CdPlayTrack(const Text& track) override {
    return Passed(CdCall::kPlayTrack, track, inner_.CdPlayTrack(track));
  }
  CdReply CdCloseDoor() override { return Passed(CdCall::kCloseDoor, {}, inner_.CdCloseDoor()); }
  CdReply CdOpenDoor() override { return Passed(CdCall::kOpenDoor, {}, inner_.CdOpenDoor()); }

  // The player under this one, for reads the observer must not see.
  CdPlayer& inner() { return inner_; }

 protected:
  // Sees `call` (with its argument, where it takes one) after the inner
  // player has answered `reply`; returns the reply the caller gets. On the
  // caller's thread; throws nothing.
  virtual CdReply Passed(CdCall /*call*/, const std::optional<Text>& /*arg*/, CdReply reply) {
    return reply;
  }

 private:
  CdPlayer& inner_;
};

inline std::string_view CdCallName(CdCall call) {
  switch (call) {
    case CdCall::kPlay:
      return "CdPlay";
    case CdCall::kLength:
      return "CdLength";
    case CdCall::kTrackLength:
      return "CdTrackLength";
    case CdCall::kStop:
      return "CdStop";
    case CdCall::kNext:
      return "CdNext";
    case CdCall::kPrevious:
      return "CdPrevious";
    case CdCall::kCurrentTrack:
      return "CdCurrentTrack";
    case CdCall::kPlayTrack:
      return "CdPlayTrack";
    case CdCall::kCloseDoor:
      return "CdCloseDoor";
    case CdCall::kOpenDoor:
      break;
  }
  return "CdOpenDoor";
}

}  // namespace zolva
