// The libcdio player on a .cue/.bin image standing in for a drive.
#include "playback/cdio/cdio_player.h"

#include <gtest/gtest.h>

#include "audio_check.h"
#include "fixtures.h"
#include "gated_output.h"
#include "playback/wav_output.h"

namespace zolva {
namespace {

using test::GetFixtures;

// A CD player whose sound passes a gate into a WAV file. The gate starts shut with a budget of 0,
// so no audio gets through until a test calls Allow or OpenWide. The test and the output share the
// gate, which keeps the counters readable after the player has taken the output over.
struct Disc {
  std::shared_ptr<test::GatedOutput::Shared> gate = std::make_shared<test::GatedOutput::Shared>();
  std::string wav;
  std::unique_ptr<CdPlayer> cd;
  explicit Disc(const std::string& name, std::string device = GetFixtures().cue)
      : wav(GetFixtures().scratch + name + ".wav") {
    cd = MakeCdioPlayer(std::move(device), std::make_unique<test::GatedOutput>(
                                               std::make_unique<WavOutput>(wav), gate));
  }
  // A write held at the gate waits without a time limit, so the gate must open before the members,
  // the player among them, are destroyed.
  ~Disc() { gate->OpenWide(); }
  // The order matters: release held writes, destroy the player and with it the output, and only
  // then read the finished file.
  test::Pcm Finish() {
    gate->OpenWide();
    cd.reset();
    return test::ReadWav(wav);
  }
};

Text Value(const CdReply& r) {
  EXPECT_TRUE(r.ok()) << ToUtf8(r.reason());
  return *r;
}

TEST(CdioPlayerTest, LengthsReadAsTheImages) {
  Disc d("lengths");
  EXPECT_EQ(Value(d.cd->CdLength()), u"00:06");
  EXPECT_EQ(Value(d.cd->CdTrackLength(u"1")), u"00:02");
  EXPECT_EQ(Value(d.cd->CdTrackLength(u"2")), u"00:03");
  EXPECT_EQ(Value(d.cd->CdTrackLength(u"3")), u"00:01");
  EXPECT_EQ(Value(d.cd->CdCurrentTrack()), u"1");
  EXPECT_FALSE(d.cd->CdTrackLength(u"4").ok());
}

TEST(CdioPlayerTest, PlayTrackTwoPlaysItsToneThenTheRestOfTheDisc) {
  Disc d("track2");
  // Granted before playing starts. The gate lets a whole block through while any budget is left
  // and subtracts it afterwards, so the budget may end below zero and slightly more than a second
  // may pass.
  d.gate->Allow(44100);  // the first second
  ASSERT_TRUE(d.cd->CdPlayTrack(u"2").ok());
  EXPECT_EQ(Value(d.cd->CdCurrentTrack()), u"2");
  // Both conditions are needed: just after Allow a writer can still be marked as waiting although
  // it has budget to go on.
  ASSERT_TRUE(d.gate->WaitFor([&] { return d.gate->waiting && d.gate->budget <= 0; }));
  const test::Pcm pcm = d.Finish();
  // Finish opens the gate, so more audio may follow the first second. Only a minimum length is
  // checked, and only the first 44100 frames are measured.
  ASSERT_GE(pcm.frames(), 44100u);
  EXPECT_EQ(pcm.format, (PcmFormat{44100, 2}));
  EXPECT_NEAR(test::ToneFrequency(pcm, 0, 44100), 550, 2);
}

TEST(CdioPlayerTest, PlaysThroughToTheEndOfTheDisc) {
  Disc d("whole");
  d.gate->OpenWide();
  ASSERT_TRUE(d.cd->CdPlay().ok());  // no track chosen: the first
  EXPECT_TRUE(d.gate->WaitFor([&] { return d.gate->frames >= 6u * 44100; }));
  const test::Pcm pcm = d.Finish();
  // The tracks last 2, 3 and 1 seconds, 264600 frames together. An exact count shows that nothing
  // is lost or repeated where tracks meet.
  ASSERT_EQ(pcm.frames(), 6u * 44100);
  EXPECT_NEAR(test::ToneFrequency(pcm, 0, 2 * 44100), 330, 2);
  EXPECT_NEAR(test::ToneFrequency(pcm, 2 * 44100, 5 * 44100), 550, 2);
  EXPECT_NEAR(test::ToneFrequency(pcm, 5 * 44100, 6 * 44100), 770, 2);
}

TEST(CdioPlayerTest, NextAndPreviousMoveTheCurrentTrack) {
  Disc d("steps");
  // Stopped: they only choose.
  EXPECT_TRUE(d.cd->CdNext().ok());
  EXPECT_EQ(Value(d.cd->CdCurrentTrack()), u"2");
  EXPECT_TRUE(d.cd->CdNext().ok());
  EXPECT_EQ(Value(d.cd->CdCurrentTrack()), u"3");
  // A step past the last track fails and leaves the choice on track 3 instead of wrapping round to
  // 1.
  const CdReply past = d.cd->CdNext();
  EXPECT_FALSE(past.ok());
  EXPECT_FALSE(past.reason().empty());
  EXPECT_EQ(Value(d.cd->CdCurrentTrack()), u"3");
  EXPECT_TRUE(d.cd->CdPrevious().ok());
  EXPECT_EQ(Value(d.cd->CdCurrentTrack()), u"2");
  // Playing: they move the playback too.
  ASSERT_TRUE(d.cd->CdPlay().ok());
  // The budget is still 0, so playback cannot run on into another track by itself and only the
  // calls move the current one.
  EXPECT_EQ(Value(d.cd->CdCurrentTrack()), u"2");
  EXPECT_TRUE(d.cd->CdPrevious().ok());
  EXPECT_EQ(Value(d.cd->CdCurrentTrack()), u"1");
  EXPECT_FALSE(d.cd->CdPrevious().ok());
  // Half a second is shorter than any of the tracks, so playback is still inside track 2 when it
  // is stopped.
  d.gate->Allow(22050);
  ASSERT_TRUE(d.cd->CdNext().ok());
  EXPECT_EQ(Value(d.cd->CdCurrentTrack()), u"2");
  ASSERT_TRUE(d.cd->CdStop().ok());
  EXPECT_EQ(Value(d.cd->CdCurrentTrack()), u"2");
}

TEST(CdioPlayerTest, BadTracksAndDoorsFailWithAReason) {
  Disc d("bad");
  // "9" is past the three tracks of the image, "2x" starts with a valid number, and the last one
  // does not fit 32 bits.
  for (const char16_t* t : {u"9", u"x", u"", u"0", u"-1", u"2x", u"99999999999"}) {
    const CdReply r = d.cd->CdPlayTrack(t);
    EXPECT_FALSE(r.ok()) << ToUtf8(t);
    EXPECT_FALSE(r.reason().empty());
  }
  EXPECT_TRUE(d.cd->CdPlayTrack(u" 3").ok());  // as ".skip  3" passes it
  EXPECT_EQ(Value(d.cd->CdCurrentTrack()), u"3");
  for (const CdReply& r : {d.cd->CdOpenDoor(), d.cd->CdCloseDoor()}) {
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.reason().empty());
  }
}

TEST(CdioPlayerTest, NoDiscMakesEveryOperationFail) {
  Disc d("nodisc", GetFixtures().scratch + "no-such-disc.cue");
  // Making the player succeeds even without an image. The failure shows in each call, stop and the
  // door calls included.
  const CdReply replies[] = {
      d.cd->CdPlay(),      d.cd->CdLength(),   d.cd->CdTrackLength(u"1"), d.cd->CdStop(),
      d.cd->CdNext(),      d.cd->CdPrevious(), d.cd->CdCurrentTrack(),    d.cd->CdPlayTrack(u"1"),
      d.cd->CdCloseDoor(), d.cd->CdOpenDoor()};
  for (const CdReply& r : replies) {
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.reason().empty());
  }
}

}  // namespace
}  // namespace zolva
