#pragma once
// Players and a date that do nothing, so the benchmarks time our own code.
#include "playback/cd_player.h"
#include "playback/media_player.h"
#include "util/short_date.h"

namespace zolva::bench {

class QuietMedia final : public MediaPlayer {
 public:
  bool OpenFile(const Text&) override { return true; }
  void Play() override {}
  void Pause() override {}
  void Stop() override {}
  void SetMute(bool) override {}
  void SetVolume(std::int32_t) override {}
  double Duration() override { return 0; }
};

// Every command succeeds, so callers take their success path; the queries return constant text in
// place of a disc's real figures.
class QuietCd final : public CdPlayer {
 public:
  CdReply CdPlay() override { return CdReply::Ok(); }
  CdReply CdLength() override { return CdReply::Ok(u"41:07"); }
  CdReply CdTrackLength(const Text&) override { return CdReply::Ok(u"04:05"); }
  CdReply CdStop() override { return CdReply::Ok(); }
  CdReply CdNext() override { return CdReply::Ok(); }
  CdReply CdPrevious() override { return CdReply::Ok(); }
  CdReply CdCurrentTrack() override { return CdReply::Ok(u"1"); }
  CdReply CdPlayTrack(const Text&) override { return CdReply::Ok(); }
  CdReply CdCloseDoor() override { return CdReply::Ok(); }
  CdReply CdOpenDoor() override { return CdReply::Ok(); }
};

// A constant date keeps text built from it identical from run to run, whatever the day.
class FixedDate final : public DateSource {
 public:
  Text ShortDate() override { return u"12/15/2026"; }
};

}  // namespace zolva::bench
