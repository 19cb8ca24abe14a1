// The driver and the scanner over real windows: a tree built in this process
// for the walk, and the stand-in chat client in a process of its own.
#include "chatroom/user32/user32_window_manager.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "chatroom/chat_room.h"
#include "chatroom/chat_scanner.h"
#include "chatroom/forwarding_windows.h"
#include "common/scratch_dir.h"
#include "util/callback_guard.h"
#include "util/event_loop.h"
#include "util/utilities.h"

namespace zolva {
namespace {

// The chat client's window tree out of plain windows of this process.
class WindowTree {
 public:
  // The static lambda registers the classes once per process, however many trees are built.
  // DefWindowProcA is enough as window procedure because it stores window text itself, so a plain
  // window named RICHCNTL takes and returns text without a rich edit control behind it.
  WindowTree() {
    static const bool registered = [] {
      for (const char* name :
           {"AOL Frame25", "AOL Child", "RICHCNTL", "_AOL_Listbox", "_AOL_Icon", "_AOL_Static"}) {
        WNDCLASSEXA window_class = {};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = DefWindowProcA;
        window_class.hInstance = GetModuleHandleA(nullptr);
        window_class.lpszClassName = name;
        RegisterClassExA(&window_class);
      }
      return true;
    }();
    (void)registered;
  }
  // Destroying the frame also destroys its descendants: the MDI client, the documents and their
  // controls. A tree that never had AddFrame called holds null and has nothing to destroy.
  ~WindowTree() {
    if (frame_ != nullptr) DestroyWindow(frame_);
  }
  WindowTree(const WindowTree&) = delete;
  WindowTree& operator=(const WindowTree&) = delete;

  // Has to run before AddDocument, which parents its windows to mdi_; a WS_CHILD window cannot be
  // created with a null parent. Nothing here carries WS_VISIBLE, so no window appears on the
  // screen.
  void AddFrame() {
    frame_ = CreateWindowExA(0, "AOL Frame25", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    // The MDIClient class reads this structure through the last argument of CreateWindowExA, so it
    // has to be passed even though the documents are not made by WM_MDICREATE.
    CLIENTCREATESTRUCT client = {};
    client.idFirstChild = 0xFF00;
    mdi_ = CreateWindowExA(0, "MDIClient", nullptr, WS_CHILD, 0, 0, 300, 200, frame_, nullptr,
                           GetModuleHandleA(nullptr), &client);
  }
  // A document window on top of the others, with children of these classes.
  HWND AddDocument(const char* caption, std::initializer_list<const char*> classes) {
    HWND document = CreateWindowExA(0, "AOL Child", caption, WS_CHILD, 0, 0, 200, 100, mdi_,
                                    nullptr, GetModuleHandleA(nullptr), nullptr);
    // FindWindowExA goes through siblings in Z order, so the document added last is the first one
    // a search meets.
    SetWindowPos(document, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    for (const char* name : classes) {
      HWND child = CreateWindowExA(0, name, "", WS_CHILD, 0, 0, 10, 10, document, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
      // Each control goes below the ones before it, which makes the Z order equal to the order of
      // the list. With two RICHCNTL entries the first is therefore found as the transcript and the
      // second as the entry box.
      SetWindowPos(child, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    return document;
  }
  HWND AddRoom(const char* caption) {
    return AddDocument(caption,
                       {"RICHCNTL", "RICHCNTL", "_AOL_Listbox", "_AOL_Icon", "_AOL_Static"});
  }

 private:
  HWND frame_ = nullptr;
  HWND mdi_ = nullptr;
};

WindowHandle Handle(HWND window) { return reinterpret_cast<WindowHandle>(window); }

// Reads back what was typed into a room. Passing the transcript as the "child after" argument
// makes the second search start behind it, so it yields the second RICHCNTL. The buffer holds 255
// characters and the terminator; longer text is cut.
std::string EntryText(HWND room) {
  HWND transcript = FindWindowExA(room, nullptr, "RICHCNTL", nullptr);
  HWND entry = FindWindowExA(room, transcript, "RICHCNTL", nullptr);
  char buffer[256] = {};
  GetWindowTextA(entry, buffer, sizeof(buffer));
  return buffer;
}

TEST(User32WindowManager, WalksARealWindowTree) {
  struct Case {
    const char* name;
    bool frame;
    bool welcome;
    int rooms;
    const char* top_document;  // "missing static", "single richcntl" or nullptr
    Text screen_name;
  };
  const Case cases[] = {
      {"no client frame", false, false, 0, nullptr, u""},
      {"no room open", true, true, 0, nullptr, u"Bob"},
      {"one room", true, true, 1, nullptr, u"Bob"},
      {"two rooms: the one on top", true, true, 2, nullptr, u"Bob"},
      {"a document lacking _AOL_Static is passed over", true, true, 1, "missing static", u"Bob"},
      {"a room with a single RICHCNTL gets nothing", true, true, 1, "single richcntl", u"Bob"},
      {"no welcome window", true, false, 1, nullptr, u""},
  };
  // The tree is local to the iteration, so its windows are gone before the next case builds its
  // own and the driver cannot meet a frame of an earlier case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowTree tree;
    std::vector<HWND> rooms;
    HWND found = nullptr;
    HWND receiver = nullptr;
    if (c.frame) {
      tree.AddFrame();
      if (c.welcome) tree.AddDocument("Welcome, Bob!", {});
      for (int i = 0; i < c.rooms; ++i) rooms.push_back(tree.AddRoom("Lobby"));
      // The last room added is on top. With two rooms the driver has to find the second, and only
      // that one's entry box gets the text.
      if (!rooms.empty()) found = receiver = rooms.back();
    }
    if (c.top_document != nullptr && std::string(c.top_document) == "missing static") {
      // This document lies above the room but has no _AOL_Static, so found and receiver stay at
      // the "Lobby" below it.
      tree.AddDocument("Mail", {"RICHCNTL", "RICHCNTL", "_AOL_Listbox", "_AOL_Icon"});
    } else if (c.top_document != nullptr) {
      // All four classes are present, in another order, so this document counts as the room. Its
      // only RICHCNTL is the transcript, which leaves no entry box to type into; the text must not
      // land in the "Lobby" below instead.
      found = tree.AddDocument("Odd", {"_AOL_Static", "RICHCNTL", "_AOL_Listbox", "_AOL_Icon"});
      receiver = nullptr;
    }
    User32WindowManager windows;
    ChatRoomDriver driver(windows);
    EXPECT_EQ(driver.FindChatRoom(), Handle(found));
    EXPECT_EQ(driver.OwnScreenName(), c.screen_name);
    driver.ChatSend(u"\u2022 hi \u00b7");
    // The text went in as UTF-16 and is read back in the ANSI code page: U+2022 is byte 0x95 and
    // U+00B7 is byte 0xB7 in Windows-1252. Rooms other than the receiver must still have an empty
    // entry box.
    for (HWND room : rooms) EXPECT_EQ(EntryText(room), room == receiver ? "\x95 hi \xb7" : "");
  }
}

TEST(User32WindowManager, ReadsWelcomeCaptionsOfRealWindows) {
  struct Case {
    const char* caption;
    Text screen_name;
  };
  // The caption must begin with "Welcome, " in exactly this case, and the name runs to the first
  // "!" or, without one, to the end. "Welcome, Bob! Hi!" thus gives "Bob", and "Welcome, !" gives
  // an empty name. The last row checks that 8-bit captions are converted to Unicode.
  const Case cases[] = {{"Welcome, Bob!", u"Bob"},
                        {"Welcome, Bob! Hi!", u"Bob"},
                        {"Welcome, !", u""},
                        {"welcome, Bob!", u""},
                        {"Hello Welcome, Bob!", u""},
                        {"Welcome, Bob", u"Bob"},
                        {"Welcome, J\xf6rg \x95!", u"J\u00f6rg \u2022"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    WindowTree tree;
    tree.AddFrame();
    tree.AddDocument(c.caption, {});
    // The room is added after the welcome window and so covers it; the name has to be found below
    // the topmost document.
    tree.AddRoom("Lobby");
    User32WindowManager windows;
    EXPECT_EQ(ChatRoomDriver(windows).OwnScreenName(), c.screen_name);
  }
}

TEST(User32WindowManager, AnswersNothingForWindowsThatAreGone) {
  User32WindowManager windows;
  HWND gone = nullptr;
  {
    WindowTree tree;
    tree.AddFrame();
    gone = tree.AddRoom("Lobby");
    // Shows that the handle was good while the tree lived, so the empty answers further down come
    // from the destruction and not from a wrong handle.
    EXPECT_EQ(windows.CaptionLength(Handle(gone)), 5);
  }
  EXPECT_EQ(windows.FindTopLevel("AOL Frame25"), kNoWindow);
  EXPECT_EQ(windows.FindChild(Handle(gone), kNoWindow, "RICHCNTL"), kNoWindow);
  EXPECT_EQ(windows.CaptionLength(Handle(gone)), 0);
  EXPECT_EQ(windows.Caption(Handle(gone), 10), "");
  EXPECT_EQ(windows.GetText(Handle(gone)), "");
  // These two return nothing to compare. The test only requires that they come back for a dead
  // handle without throwing or crashing.
  windows.SetText(Handle(gone), "x");
  windows.SendChar(Handle(gone), 13);
}

// A path of the Unix file system as this Windows program sees it under Wine.
std::string WindowsPath(std::string_view path) {
  // Only an absolute Unix path gets the drive: "/tmp/a" becomes "Z:\tmp\a", while "C:/x" just has
  // its slash turned. An empty path stays empty.
  std::string out = !path.empty() && path[0] == '/' ? "Z:" : "";
  for (char c : path) out.push_back(c == '/' ? '\\' : c);
  return out;
}

// The stand-in chat client, started for one test and ended with it.
class StandInClient {
 public:
  // Starts the process and then waits for its frame, up to 500 tries 20 ms apart, about 10
  // seconds. Failure is not thrown; the caller has to ask running() before using the client.
  explicit StandInClient(const std::string& arguments) {
    // Built piece by piece: GCC 12 misreads `"literal" + std::string&&` (-Wrestrict).
    std::string command = "\"";
    // The quotes keep a path with spaces together: no application name is passed, so
    // CreateProcessA takes the program from the first token of the command line.
    command += WindowsPath(ZOLVA_STANDIN_AOL_EXE);
    command += "\" ";
    command += arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    started_ = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                              nullptr, nullptr, &startup, &process_) != 0;
    for (int i = 0; started_ && frame_ == nullptr && i < 500; ++i) {
      for (HWND w = FindWindowExA(nullptr, nullptr, "AOL Frame25", nullptr); w != nullptr;
           w = FindWindowExA(nullptr, w, "AOL Frame25", nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        // Other processes, or a WindowTree in this one, may own a frame of the same class, so the
        // process id decides which frame belongs to this client.
        if (owner == process_.dwProcessId) frame_ = w;
      }
      if (frame_ == nullptr) Sleep(20);
    }
  }
  // Asks the client to close, gives it 5 seconds, then kills it, so that its frame cannot be found
  // by a later test. The close is posted rather than sent, so a hung client cannot block the
  // destructor. If the process never started there are no handles to close.
  ~StandInClient() {
    if (!started_) return;
    if (frame_ != nullptr) PostMessageA(frame_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.hProcess, 5000) != WAIT_OBJECT_0) {
      TerminateProcess(process_.hProcess, 1);
      WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  StandInClient(const StandInClient&) = delete;
  StandInClient& operator=(const StandInClient&) = delete;

  // Tells that the frame was found at the start; it does not turn false if the client exits later.
  bool running() const { return frame_ != nullptr; }
  // Someone says a line in the room: "NAME\tTEXT", 8-bit.
  void Say(const std::string& line) {
    // Windows copies WM_COPYDATA into the other process only for the length of the call, so it
    // must be sent, not posted. Say therefore returns once the client has handled the line. The
    // size leaves out the terminating null.
    COPYDATASTRUCT data = {};
    data.dwData = 1;
    data.cbData = static_cast<DWORD>(line.size());
    data.lpData = const_cast<char*>(line.data());
    SendMessageA(frame_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  }

 private:
  bool started_ = false;
  PROCESS_INFORMATION process_ = {};
  HWND frame_ = nullptr;
};

TEST(User32WindowManager, DrivesTheStandInClientAcrossProcesses) {
  const std::string dir = WindowsPath(testing::TestScratchDir("chatroom-user32").string());
  const std::string log = dir + "\\standin_chatroom.log";
  const std::string say = dir + "\\standin_chatroom.say";
  // The whole log is compared at the end, so lines left by an earlier run would fail the test.
  DeleteFileA(log.c_str());
  std::ofstream(say, std::ios::binary | std::ios::trunc).flush();
  StandInClient client("--screen-name \"Zolva Fan\" --room Lobby --log \"" + log +
                       "\" --say-file \"" + say + "\"");
  ASSERT_TRUE(client.running());

  User32WindowManager windows;
  ChatRoomDriver driver(windows);
  WindowHandle room = kNoWindow;
  // The frame can exist before the room inside it does, so finding the frame is not enough to go
  // on.
  for (int i = 0; i < 500 && room == kNoWindow; ++i) {
    room = driver.FindChatRoom();
    if (room == kNoWindow) Sleep(20);
  }
  ASSERT_NE(room, kNoWindow);
  EXPECT_EQ(driver.WindowCaption(room), u"Lobby");
  EXPECT_EQ(driver.OwnScreenName(), u"Zolva Fan");

  SteadyClock clock;
  EventLoop loop(clock);
  std::vector<Text> reports;
  ChatScanner scanner(windows, loop, [&](const Text& name, const Text& text) {
    reports.push_back(name + u"|" + text);
  });
  // Already in the transcript when scanning starts, so it must be missing from the reports,
  // although the client's own log has it.
  client.Say("Amy\tbefore the start");
  scanner.ScanStart();
  driver.ChatSend(u"\u2022 Zolva MP3 D-Ivo \u00b7 <Font Color=#0000FF>x");
  // The client takes the font tag as markup and shows only the "x" after it. Transcript lines are
  // separated by CR LF, with none after the last.
  EXPECT_EQ(windows.GetText(driver.Transcript(room)),
            "Amy:\tbefore the start\r\nZolva Fan:\t\x95 Zolva MP3 D-Ivo \xb7 x");
  client.Say("Amy\t.play hello");
  client.Say("*** a notice");
  // The file is read as UTF-8, unlike the 8-bit lines of Say. The second line has no line end yet,
  // so it must be neither shown nor logged.
  std::ofstream(say, std::ios::binary | std::ios::app)
      << "Bob\tfrom the file \xc2\xb7\nBob\tunfinished";
  for (int i = 0; i < 100 && reports.size() < 4; ++i) PauseFor(0.05, clock, loop);
  EXPECT_EQ(reports,
            (std::vector<Text>{u"Zolva Fan|\u2022 Zolva MP3 D-Ivo \u00b7 x", u"Amy|.play hello",
                               u"|*** a notice", u"Bob|from the file \u00b7"}));
  // Waits on after the fourth report, so that a repeated line or the unfinished one would still
  // show up in the count.
  PauseFor(0.2, clock, loop);
  EXPECT_EQ(reports.size(), 4u);

  std::ifstream file(log, std::ios::binary);
  std::stringstream logged;
  logged << file.rdbuf();
  EXPECT_EQ(logged.str(),
            "Amy\tbefore the start\n"
            "Zolva Fan\t\xe2\x80\xa2 Zolva MP3 D-Ivo \xc2\xb7 x\n"
            "Amy\t.play hello\n"
            "\t*** a notice\n"
            "Bob\tfrom the file \xc2\xb7\n");
}

// The thread's messages merged into the event loop, as the program's toolkit
// does: a watch is told through them.
class MessagePump final : public NativeEvents {
 public:
  // An auto-reset event: one Wake releases one wait, and a Wake that comes before the wait is kept
  // until then.
  MessagePump() : wake_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
  ~MessagePump() override { CloseHandle(wake_); }
  MessagePump(const MessagePump&) = delete;
  MessagePump& operator=(const MessagePump&) = delete;

  bool DispatchPending() override {
    bool any = false;
    MSG message;
    // The failure check comes before the peek, so once a callback has thrown no further message is
    // taken from the queue and the rest stay for after the failure is raised.
    while (!CallbackFailed() && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      any = true;
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    return any;
  }
  void WaitFor(double seconds) override {
    // Rounded up, so that a wait of 0.0004 s becomes 1 ms instead of a busy loop of zero waits.
    // Negative times become 0, long ones stop at 1e7 ms, and a time that is not finite waits until
    // a message or Wake.
    const DWORD ms = std::isfinite(seconds)
                         ? static_cast<DWORD>(std::clamp(std::ceil(seconds * 1000), 0.0, 1e7))
                         : INFINITE;
    // MWMO_INPUTAVAILABLE makes the wait return for messages already seen but still queued;
    // without it the call would sleep on until something new arrived.
    MsgWaitForMultipleObjectsEx(1, &wake_, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    DispatchPending();
  }
  void Wake() override { SetEvent(wake_); }

 private:
  HANDLE wake_;
};

// The stand-in client with its room found, and a loop that pumps messages.
class WatchedRoom {
 public:
  explicit WatchedRoom(const std::string& arguments) : client(arguments), loop(clock, &pump) {
    for (int i = 0; client.running() && i < 500 && room == kNoWindow; ++i) {
      room = driver.FindChatRoom();
      if (room == kNoWindow) Sleep(20);
    }
    transcript = driver.Transcript(room);
  }
  // Pumps until `done` or `seconds` have passed.
  template <typename Done>
  bool PumpUntil(double seconds, Done done) {
    // The condition is tested once more after the deadline, so a change in the last pause still
    // counts. With a condition that is always false this is a plain pause that keeps dispatching
    // messages.
    const double until = clock.Now() + seconds;
    while (!done() && clock.Now() < until) PauseFor(0.001, clock, loop);
    return done();
  }

  // The order of the members matters: loop is built from clock and pump, and driver from windows.
  // The client comes first and so is destroyed last, after everything that refers to its windows.
  StandInClient client;
  User32WindowManager windows;
  ChatRoomDriver driver{windows};
  SteadyClock clock;
  MessagePump pump;
  EventLoop loop;
  WindowHandle room = kNoWindow;
  WindowHandle transcript = kNoWindow;
};

TEST(User32WindowManager, AWatchIsToldOfEveryLineSaidInTheClientUntilItEnds) {
  WatchedRoom r("--line-limit 3");
  ASSERT_NE(r.transcript, kNoWindow);
  // Id 0 means that no watch was set.
  EXPECT_EQ(r.windows.WatchText(kNoWindow, [] {}), 0u);
  std::vector<std::string> seen;  // the text at each notification
  const auto id =
      r.windows.WatchText(r.transcript, [&] { seen.push_back(r.windows.GetText(r.transcript)); });
  ASSERT_NE(id, 0u);
  // The same client's other windows change too: only the transcript counts.
  HWND entry = FindWindowExA(reinterpret_cast<HWND>(r.room), reinterpret_cast<HWND>(r.transcript),
                             "RICHCNTL", nullptr);
  r.windows.SetText(reinterpret_cast<WindowHandle>(entry), "typed");
  r.client.Say("Amy\tone");
  EXPECT_TRUE(r.PumpUntil(2, [&] { return !seen.empty(); }));
  EXPECT_EQ(seen.back(), "Amy:\tone");
  // With a limit of three, the fourth line pushes "one" out. The test waits for the final text
  // rather than a number of calls, since several changes may be read in one notification.
  for (const char* line : {"Amy\ttwo", "Amy\tthree", "Amy\tfour"}) r.client.Say(line);
  EXPECT_TRUE(
      r.PumpUntil(2, [&] { return seen.back() == "Amy:\ttwo\r\nAmy:\tthree\r\nAmy:\tfour"; }));

  r.windows.Unwatch(id);
  r.windows.Unwatch(id);  // twice: nothing
  // Counted after the watch has ended; the line said next must leave the number as it is.
  const std::size_t told = seen.size();
  r.client.Say("Amy\tfive");
  r.PumpUntil(0.3, [] { return false; });
  EXPECT_EQ(seen.size(), told);
}

TEST(User32WindowManager, CarriesWhatAWatchThrowsToTheLoop) {
  WatchedRoom r("");
  ASSERT_NE(r.transcript, kNoWindow);
  int calls = 0;
  ASSERT_NE(r.windows.WatchText(r.transcript,
                                [&] {
                                  ++calls;
                                  throw std::runtime_error("read failed");
                                }),
            0u);
  r.client.Say("Amy\tone");
  // The condition never holds, so the call can end early only through the exception, which has to
  // travel from the watch's callback through the loop to this thread.
  EXPECT_THROW(r.PumpUntil(2, [] { return false; }), std::runtime_error);
  EXPECT_GT(calls, 0);
  EXPECT_NO_THROW(ThrowCallbackFailure());  // thrown once
}

// The scanner over the watch alone (its timer would poll only after an hour):
// a room at its trim limit, three times its lines said by another thread as
// fast as the client takes them, every one reported in order. (The client does
// not wait for the read: a line equal to all the others in a full room is not
// told apart, so the lines differ.) Then the time from said to reported,
// watched and polled every 50 ms, printed.
TEST(User32WindowManager, TheScannerReadsAtEachChangeOfTheClientsTranscript) {
  constexpr int kLimit = 100;
  WatchedRoom r("--line-limit " + std::to_string(kLimit));
  ASSERT_NE(r.transcript, kNoWindow);
  // Fills the transcript to its limit first, so each line of the burst also trims one and the text
  // changes at both ends.
  for (int i = 0; i < kLimit; ++i) r.client.Say("Amy\tfiller " + std::to_string(i));
  std::vector<Text> reports;
  ChatScanner watched(
      r.windows, r.loop, [&](const Text&, const Text& text) { reports.push_back(text); }, 3600);
  watched.ScanStart();
  constexpr int kBurst = 300;
  std::thread speaker([&] {
    for (int i = 0; i < kBurst; ++i) r.client.Say("Bob\tburst " + std::to_string(i));
  });
  r.PumpUntil(20, [&] { return reports.size() >= kBurst; });
  // Joined before the fatal check below: leaving the test with a joinable thread would end the
  // whole program.
  speaker.join();
  r.PumpUntil(0.2, [] { return false; });
  ASSERT_EQ(reports.size(), static_cast<std::size_t>(kBurst));
  for (int i = 0; i < kBurst; ++i) EXPECT_EQ(reports[i], FromUtf8("burst " + std::to_string(i)));
  watched.ScanStop();

  ForwardingWindows polled_windows(r.windows);
  // Takes away the watch while passing the rest to the same windows, so this scanner has to fall
  // back on its timer.
  polled_windows.can_watch = false;
  ChatScanner polled(polled_windows, r.loop,
                     [&](const Text&, const Text& text) { reports.push_back(text); });
  for (ChatScanner* scanner : {&watched, &polled}) {
    reports.clear();
    scanner->ScanStart();
    constexpr int kLines = 40;
    double total = 0, worst = 0;
    for (int i = 0; i < kLines; ++i) {
      // Off the poll's beat: the lines come at every phase of it.
      r.PumpUntil(0.0137, [] { return false; });
      // Said from another thread, as the client's own people would: this
      // thread only waits for the report.
      const double said = r.clock.Now();
      std::thread speaker([&] { r.client.Say("Cy\tline " + std::to_string(i)); });
      const bool reported =
          r.PumpUntil(2, [&] { return reports.size() > static_cast<std::size_t>(i); });
      // Taken before the join, so the time the speaker thread needs to finish is not counted.
      const double latency = r.clock.Now() - said;
      speaker.join();
      ASSERT_TRUE(reported);
      total += latency;
      worst = std::max(worst, latency);
    }
    scanner->ScanStop();
    // A figure, not a check: under Wine a read of the transcript alone takes
    // from under 1 ms to several, with the machine's load.
    std::printf("said to reported, %s: mean %.1f ms, worst %.1f ms over %d lines\n",
                scanner == &watched ? "watched" : "polled every 50 ms", total / kLines * 1000,
                worst * 1000, kLines);
  }
}

}  // namespace
}  // namespace zolva
