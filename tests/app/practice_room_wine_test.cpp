// The practice room's transcript as a person reads it: a scrollbar that
// follows the newest line, and the mouse wheel and scrollbar that take the
// view back and forth.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "app/wine_process.h"
#include "common/scratch_dir.h"

namespace zolva {
namespace {

using testing::HostPath;
using testing::Process;
using testing::WaitFor;

SCROLLINFO ScrollOf(HWND window) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  SendMessageA(window, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info));
  return info;
}

// The view shows the last page: its position is as far down as it goes.
bool AtEnd(const SCROLLINFO& info) {
  return info.nPos + static_cast<int>(info.nPage) == info.nMax + 1;
}

TEST(PracticeRoomUnderWine, TranscriptScrollsByBarAndWheel) {
  const auto dir = HostPath(testing::TestScratchDir("practice-room-wine").string());
  Process room(HostPath(ZOLVA_STANDIN_EXE), L"", dir);
  ASSERT_TRUE(room.ok());
  // The frame comes first, its children a moment later.
  HWND frame = nullptr;
  HWND transcript = nullptr;
  ASSERT_TRUE(WaitFor(10, [&] {
    frame = FindWindowA("AOL Frame25", nullptr);
    const HWND mdi = FindWindowExA(frame, nullptr, "MDIClient", nullptr);
    const HWND chat = FindWindowExA(mdi, nullptr, "AOL Child", "Lobby");
    transcript = FindWindowExA(chat, nullptr, "RICHCNTL", nullptr);
    return transcript != nullptr && IsWindowVisible(frame);
  }));
  EXPECT_NE(GetWindowLongW(transcript, GWL_STYLE) & WS_VSCROLL, 0);

  const auto say = [&](int count) {
    for (int i = 0; i < count; ++i) {
      // Appended, not "..." + std::to_string(i): GCC 12 warns falsely
      // (-Wrestrict) on that operator+ for i686.
      std::string line = "Tester\tline ";
      line += std::to_string(i);
      COPYDATASTRUCT data{1, static_cast<DWORD>(line.size()), const_cast<char*>(line.data())};
      SendMessageA(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }
  };
  // More lines than a page: the view follows the newest.
  say(80);
  ASSERT_TRUE(WaitFor(5, [&] {
    const SCROLLINFO info = ScrollOf(transcript);
    return info.nMax >= 79 && static_cast<int>(info.nPage) < info.nMax && AtEnd(info);
  })) << ScrollOf(transcript).nMax;
  const int end = ScrollOf(transcript).nPos;

  // A wheel notch away from the user goes back; a new line then leaves the
  // view where it is.
  SendMessageA(transcript, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  const int back = ScrollOf(transcript).nPos;
  EXPECT_LT(back, end);
  say(1);
  EXPECT_TRUE(WaitFor(5, [&] { return ScrollOf(transcript).nMax > end + 1; }));
  EXPECT_EQ(ScrollOf(transcript).nPos, back);
  // The wheel arriving at the frame (from the entry box) scrolls too.
  SendMessageA(frame, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
  EXPECT_GT(ScrollOf(transcript).nPos, back);

  // Back at the bottom by the scrollbar, it follows again.
  SendMessageA(transcript, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_TRUE(AtEnd(ScrollOf(transcript)));
  say(3);
  EXPECT_TRUE(WaitFor(
      5, [&] { return AtEnd(ScrollOf(transcript)) && ScrollOf(transcript).nPos > back + 3; }));
}

}  // namespace
}  // namespace zolva
