// The Windows backends under test where a sound card and CD drive may be
// missing (as under Wine here): waveOut falls back to silence in real time,
// and the MCI CD player fails every operation with a reason.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "playback/fallback_output.h"
#include "playback/mci/mci_cd_player.h"
#include "playback/waveout/waveout_output.h"

namespace zolva {
namespace {

TEST(WaveOutTest, PlaysOnTheDeviceOrSilentlyInRealTime) {
  FallbackOutput output(MakeWaveOutOutput());
  const auto opening = std::chrono::steady_clock::now();
  ASSERT_TRUE(output.Open({44100, 2}));
  std::vector<std::int16_t> chunk(1152 * 2, 0);
  const auto start = std::chrono::steady_clock::now();
  std::printf("open: %.3f s, %s\n", std::chrono::duration<double>(start - opening).count(),
              output.silent() ? "silent" : "device");
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(output.Write(chunk.data(), 1152));  // 0.52 s
  output.Flush();
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A device or the silent clock buffers at most a fraction of a second.
  EXPECT_GT(took, 0.2);
  EXPECT_LT(took, 2.0);
  output.Close();
}

TEST(MciCdPlayerTest, WithoutADriveEveryOperationFailsWithAReason) {
  auto cd = MakeMciCdPlayer("");
  const CdReply replies[] = {cd->CdPlay(),         cd->CdLength(),        cd->CdTrackLength(u"1"),
                             cd->CdStop(),         cd->CdNext(),          cd->CdPrevious(),
                             cd->CdCurrentTrack(), cd->CdPlayTrack(u"2"), cd->CdCloseDoor(),
                             cd->CdOpenDoor()};
  for (const CdReply& r : replies) {
    if (r.ok()) GTEST_SKIP() << "this machine has a CD drive with a disc";
    EXPECT_FALSE(r.reason().empty());
  }
  std::printf("MCI says: %s\n", ToUtf8(replies[0].reason()).c_str());
}

}  // namespace
}  // namespace zolva
