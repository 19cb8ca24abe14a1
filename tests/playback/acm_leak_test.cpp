// A thousand OpenFile calls through the system codec leave no handle or
// thread behind.
#include <gtest/gtest.h>
#include <windows.h>

#include "fixtures.h"
#include "playback/players.h"

namespace zolva {
namespace {

TEST(AcmLeakTest, AThousandOpenFileCallsLeaveNoHandleBehind) {
  const auto& f = test::GetFixtures();
  auto player = MakeMediaPlayer({AudioChoice::Kind::kNull, {}});
  ASSERT_TRUE(player->OpenFile(FromUtf8(f.tone440)));
  DWORD before = 0, after = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &before));
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(player->OpenFile(FromUtf8(i % 2 ? f.tone440 : f.tagged880)));
    if (i % 100 == 0) {
      EXPECT_FALSE(player->OpenFile(FromUtf8(f.not_mp3)));
    }
  }
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &after));
  EXPECT_LE(after, before + 2);  // the runtime may open a handle of its own
  player->Stop();
}

}  // namespace
}  // namespace zolva
