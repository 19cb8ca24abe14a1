// The Windows program end to end: the stand-in chat client and the program,
// two processes with real windows, talking through user32 as on a real
// desktop. The room is read from the stand-in's log; lines are said through
// its say file; the program's windows are inspected through user32.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/wine_process.h"
#include "common/scratch_dir.h"

namespace zolva {
namespace {

namespace fs = std::filesystem;
using testing::ExeRun;
using testing::HostPath;
using testing::Process;
using testing::ReadAll;
using testing::RunToEnd;
using testing::WaitFor;
using Seconds = std::chrono::duration<double>;

fs::path Emptied(const fs::path& file) {
  std::ofstream(file).flush();
  return file;
}

// A test's stand-in client in `dir`, signed on as Tester: lines are said
// through the say file and every room line is logged.
struct TestRoom {
  explicit TestRoom(const fs::path& dir)
      : log(dir / "room.log"),
        say(Emptied(dir / "say.txt")),
        client(HostPath(ZOLVA_STANDIN_EXE),
               L"--screen-name Tester --log \"" + log.wstring() + L"\" --say-file \"" +
                   say.wstring() + L"\"",
               dir) {}
  // The client started and its frame is there.
  bool Up() {
    return client.ok() &&
           WaitFor(10, [] { return FindWindowA("AOL Frame25", nullptr) != nullptr; });
  }

  fs::path log;
  fs::path say;
  Process client;
};

struct Look {
  LONG style = 0;
  LONG ex_style = 0;
  int width = 0;
  int height = 0;
};

Look LookAt(HWND window) {
  Look look;
  look.style = GetWindowLongW(window, GWL_STYLE);
  look.ex_style = GetWindowLongW(window, GWL_EXSTYLE);
  RECT client{};
  GetClientRect(window, &client);
  look.width = client.right - client.left;
  look.height = client.bottom - client.top;
  return look;
}

void ExpectLook(HWND window, int width, int height, const char* name) {
  SCOPED_TRACE(name);
  ASSERT_NE(window, nullptr);
  const Look look = LookAt(window);
  // A title bar takes both bits of WS_CAPTION; a thin frame is WS_BORDER alone.
  EXPECT_NE(look.style & WS_CAPTION, WS_CAPTION) << "no title bar";
  EXPECT_EQ(look.style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
  EXPECT_NE(look.ex_style & WS_EX_TOPMOST, 0) << "topmost";
  EXPECT_TRUE((look.ex_style & WS_EX_TOOLWINDOW) != 0 || (look.ex_style & WS_EX_APPWINDOW) == 0)
      << "no taskbar button";
  EXPECT_EQ(look.width, width);
  EXPECT_EQ(look.height, height);
}

TEST(ProgramUnderWine, AnnouncesAnswersAndEndsThroughTheOutro) {
  const fs::path dir = HostPath(testing::TestScratchDir("app-wine").string());
  // The program with mp3.ini beside it, as it is shipped.
  const fs::path exe = dir / "zolva-mp3-divo.exe";
  fs::copy_file(HostPath(ZOLVA_PROGRAM_EXE), exe, fs::copy_options::overwrite_existing);
  fs::create_directories(dir / "music");
  std::ofstream(dir / "music" / "one.mp3");
  std::ofstream(dir / "music" / "two.mp3");
  std::ofstream(dir / "mp3.ini") << "[mp3dir]\r\nDIR=" << (dir / "music").string() << "\r\n";
  TestRoom client(dir);
  ASSERT_TRUE(client.Up());
  const fs::path& log = client.log;
  const fs::path& say = client.say;

  const auto started = std::chrono::steady_clock::now();
  Process program(exe, L"", dir);
  ASSERT_TRUE(program.ok());

  // The intro first, for 2.5 s.
  HWND intro = nullptr;
  ASSERT_TRUE(
      WaitFor(10, [&] { return (intro = FindWindowW(L"ZolvaIntro", nullptr)) != nullptr; }));
  EXPECT_TRUE(WaitFor(2, [&] { return (LookAt(intro).ex_style & WS_EX_TOPMOST) != 0; }));
  ExpectLook(intro, 385, 193, "frmIntro");
  EXPECT_EQ(LookAt(intro).style & WS_BORDER, 0) << "the intro has no frame";

  // The start-up lines in the room.
  const std::string made_by =
      "Tester\t• Zolva MP3 D-Ivo • Made by the Zedi at Zølva Prøductiøns  • ";
  ASSERT_TRUE(WaitFor(15, [&] {
    return ReadAll(log).find("Tester\t• Get it Here •\n") != std::string::npos;
  })) << ReadAll(log);
  const double shown_after = Seconds(std::chrono::steady_clock::now() - started).count();
  EXPECT_GE(shown_after, 2.5);
  const std::string room = ReadAll(log);
  EXPECT_NE(room.find(made_by), std::string::npos) << room;
  EXPECT_NE(room.find("Tester\t• loaded by: Tester\n"), std::string::npos) << room;
  EXPECT_LT(room.find(made_by), room.find("• loaded by: Tester"));
  EXPECT_LT(room.find("• loaded by: Tester"), room.find("• Get it Here •"));

  HWND main = nullptr;
  ASSERT_TRUE(WaitFor(5, [&] {
    main = FindWindowW(L"ZolvaDefault", nullptr);
    return main != nullptr && IsWindowVisible(main);
  }));
  ExpectLook(main, 335, 190, "frmDefault");
  EXPECT_TRUE(WaitFor(5, [] { return FindWindowW(L"ZolvaIntro", nullptr) == nullptr; }));

  // A command said by the user is answered.
  std::ofstream(say, std::ios::app) << "Tester\t.total\n";
  EXPECT_TRUE(WaitFor(10, [&] {
    return ReadAll(log).find("Tester\t• Zolva MP3 D-Ivo • total mp3s [2]\n") != std::string::npos;
  })) << ReadAll(log);

  // ".exit": the outro, then the end 2.5 s later.
  std::ofstream(say, std::ios::app) << "Tester\t.exit\n";
  HWND outro = nullptr;
  // Shown, and so put on top already: the window exists a moment before.
  ASSERT_TRUE(WaitFor(10, [&] {
    outro = FindWindowW(L"ZolvaOutro", nullptr);
    return outro != nullptr && IsWindowVisible(outro);
  }));
  const auto outro_seen = std::chrono::steady_clock::now();
  ExpectLook(outro, 385, 241, "frmOutro");
  EXPECT_TRUE(program.WaitExit(10));
  const double outro_lasted = Seconds(std::chrono::steady_clock::now() - outro_seen).count();
  // 2.5 s, with room for a busy machine on both sides.
  EXPECT_GT(outro_lasted, 1.0);
  EXPECT_LT(outro_lasted, 8.0);
  EXPECT_NE(ReadAll(log).find("Tester\t• Unloaded by: tester •\n"), std::string::npos);
}

// From a line said in the practice room to the program's reply in its
// transcript, for 100 commands one after another: the change watch must
// wake the program at once, the first command as fast as the rest.
TEST(ProgramUnderWine, AnswersSaidCommandsWithinMilliseconds) {
  const fs::path dir = HostPath(testing::TestScratchDir("app-wine").string());
  const fs::path exe = dir / "zolva-mp3-divo.exe";
  fs::copy_file(HostPath(ZOLVA_PROGRAM_EXE), exe, fs::copy_options::overwrite_existing);
  fs::create_directories(dir / "music");
  std::ofstream(dir / "music" / "one.mp3");
  std::ofstream(dir / "mp3.ini") << "[mp3dir]\r\nDIR=" << (dir / "music").string() << "\r\n";
  TestRoom client(dir);
  ASSERT_TRUE(client.Up());
  Process program(exe, L"", dir);
  ASSERT_TRUE(program.ok());
  ASSERT_TRUE(WaitFor(15, [&] {
    return ReadAll(client.log).find("Tester\t• Get it Here •\n") != std::string::npos;
  })) << ReadAll(client.log);
  // Started once its main window shows: until then it fills its lists and
  // shows the window, and a line said meanwhile waits for that.
  ASSERT_TRUE(WaitFor(5, [] {
    const HWND main = FindWindowW(L"ZolvaDefault", nullptr);
    return main != nullptr && IsWindowVisible(main);
  }));

  const HWND frame = FindWindowA("AOL Frame25", nullptr);
  const HWND mdi = FindWindowExA(frame, nullptr, "MDIClient", nullptr);
  const HWND room = FindWindowExA(mdi, nullptr, "AOL Child", "Lobby");
  const HWND transcript = FindWindowExA(room, nullptr, "RICHCNTL", nullptr);
  ASSERT_NE(transcript, nullptr);
  // The transcript's changes are watched as the program watches them: asking
  // the room for its length over and over would load the room the program
  // talks to and slow what is measured.
  DWORD room_process = 0;
  GetWindowThreadProcessId(transcript, &room_process);
  static HWND watched = nullptr;
  static int changes = 0;
  static std::chrono::steady_clock::time_point changed;  // when the last change was told
  watched = transcript;
  changes = 0;
  struct Watch {
    // A hook procedure must be CALLBACK (stdcall on i686), which no lambda
    // converts to.
    static void CALLBACK Changed(HWINEVENTHOOK, DWORD, HWND window, LONG, LONG, DWORD, DWORD) {
      if (window != watched) return;
      ++changes;
      changed = std::chrono::steady_clock::now();
    }
  };
  const HWINEVENTHOOK hook =
      SetWinEventHook(EVENT_OBJECT_VALUECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr, Watch::Changed,
                      room_process, 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  struct Unhook {
    HWINEVENTHOOK hook;
    ~Unhook() { UnhookWinEvent(hook); }
  } unhook{hook};
  const auto pump = [] {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  };
  const std::string line = "Tester\t.total";
  COPYDATASTRUCT data{1, static_cast<DWORD>(line.size()), const_cast<char*>(line.data())};
  constexpr int kLines = 100;
  std::vector<double> ms;
  for (int i = 0; i < kLines; ++i) {
    // The reply may come before SendMessage returns: the length with the
    // said line alone ("\r\nTester:\t.total") is worked out beforehand.
    const LRESULT with_line = SendMessageA(transcript, WM_GETTEXTLENGTH, 0, 0) + 2 + 14;
    pump();
    changes = 0;
    const auto said = std::chrono::steady_clock::now();
    // Returns once the line is in the transcript and its change is raised.
    SendMessageA(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    const auto until = said + std::chrono::seconds(5);
    bool answered = false;
    // The said line raises the first change; from the second on, each may be
    // the reply, which the length tells. Answered when its change was told:
    // the length asked after it is not part of the figure, unless a change
    // came in while it was asked (then that change's moment counts).
    std::chrono::steady_clock::time_point answered_at;
    for (int checked = 1; !answered && std::chrono::steady_clock::now() < until;) {
      pump();
      if (changes <= checked) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        continue;
      }
      checked = changes;
      answered_at = changed;
      answered = SendMessageA(transcript, WM_GETTEXTLENGTH, 0, 0) > with_line;
      pump();
      if (changes != checked) answered_at = changed;
    }
    ASSERT_TRUE(answered) << "line " << i << " not answered";
    ms.push_back(Seconds(answered_at - said).count() * 1000);
  }
  const double first = ms.front();
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  const double median = (sorted[kLines / 2 - 1] + sorted[kLines / 2]) / 2;
  std::printf(
      "said -> answered over %d lines: median %.2f ms, p90 %.2f ms, max %.2f ms, first %.2f ms\n",
      kLines, median, sorted[kLines * 9 / 10], sorted.back(), first);
  // A few milliseconds on a quiet machine (see the figure printed); the
  // bounds leave room for a loaded one, where each message between the three
  // processes waits for a core. A first command that missed the watch would
  // wait for the fallback read, a second.
  EXPECT_LE(median, 20.0);
  EXPECT_LT(first, 300.0);
  EXPECT_TRUE(WaitFor(5, [&] {
    const std::string log = ReadAll(client.log);
    std::size_t replies = 0;
    for (std::size_t at = 0; (at = log.find("total mp3s [1]", at)) != std::string::npos; ++at) {
      ++replies;
    }
    return replies == kLines;
  })) << "every command answered once";
}

// The practice room as a person uses it: its window shown, a command typed
// into its entry line key by key and Enter, answered by the program.
TEST(ProgramUnderWine, PracticeRoomTakesTypedCommands) {
  const fs::path dir = HostPath(testing::TestScratchDir("app-wine").string());
  const fs::path log = dir / "room.log";
  Process room(HostPath(ZOLVA_STANDIN_EXE), L"--log \"" + log.wstring() + L"\"", dir);
  ASSERT_TRUE(room.ok());
  HWND frame = nullptr;
  ASSERT_TRUE(
      WaitFor(10, [&] { return (frame = FindWindowA("AOL Frame25", nullptr)) != nullptr; }));
  EXPECT_TRUE(WaitFor(5, [&] { return IsWindowVisible(frame) != 0; }));
  Process program(HostPath(ZOLVA_PROGRAM_EXE), L"", dir);
  ASSERT_TRUE(program.ok());
  // Signed on as the default name.
  ASSERT_TRUE(WaitFor(15, [&] {
    return ReadAll(log).find("ZolvaUser\t• Get it Here •\n") != std::string::npos;
  })) << ReadAll(log);

  HWND mdi = FindWindowExA(frame, nullptr, "MDIClient", nullptr);
  HWND chat = FindWindowExA(mdi, nullptr, "AOL Child", "Lobby");
  HWND transcript = FindWindowExA(chat, nullptr, "RICHCNTL", nullptr);
  HWND entry = FindWindowExA(chat, transcript, "RICHCNTL", nullptr);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(IsWindowVisible(transcript));
  EXPECT_TRUE(IsWindowVisible(entry));
  for (char c : std::string(".total")) SendMessageA(entry, WM_CHAR, static_cast<WPARAM>(c), 0);
  // Asked by message: GetWindowText of another process's window gives its
  // caption, not what an edit control holds.
  char typed[16] = {};
  SendMessageA(entry, WM_GETTEXT, sizeof typed, reinterpret_cast<LPARAM>(typed));
  EXPECT_STREQ(typed, ".total");
  SendMessageA(entry, WM_CHAR, 13, 0);
  EXPECT_TRUE(WaitFor(10, [&] {
    return ReadAll(log).find("ZolvaUser\t• Zolva MP3 D-Ivo • total mp3s [0]\n") !=
           std::string::npos;
  })) << ReadAll(log);
}

struct DiagnoseRun {
  DWORD exit_code = 0;
  std::string out;   // what it wrote to its standard output
  std::string file;  // zolva-diagnose.txt beside the exe
};

// Runs the exe with --diagnose, its standard output into a file.
DiagnoseRun RunDiagnose(const fs::path& exe) {
  const ExeRun run = RunToEnd(exe, L"--diagnose", exe.parent_path() / "diagnose-out.txt", 30000);
  return {run.exit_code, run.out, ReadAll(exe.parent_path() / "zolva-diagnose.txt")};
}

TEST(ProgramUnderWine, DiagnoseReportsOnTheClientWithoutOpeningWindows) {
  const fs::path dir = HostPath(testing::TestScratchDir("app-wine").string());
  const fs::path exe = dir / "zolva-mp3-divo.exe";
  fs::copy_file(HostPath(ZOLVA_PROGRAM_EXE), exe, fs::copy_options::overwrite_existing);
  fs::create_directories(dir / "music");
  std::ofstream(dir / "music" / "one.mp3");
  std::ofstream(dir / "mp3.ini") << "[mp3dir]\r\nDIR=" << (dir / "music").string() << "\r\n";

  // No chat client: nothing could be served.
  DiagnoseRun alone = RunDiagnose(exe);
  EXPECT_EQ(alone.exit_code, 1u) << alone.out;
  EXPECT_NE(alone.out.find("chat client: not found\n"), std::string::npos) << alone.out;
  EXPECT_NE(alone.out.find("chat room: not found\n"), std::string::npos) << alone.out;
  EXPECT_NE(alone.out.find("MP3 files: 1\n"), std::string::npos) << alone.out;
  EXPECT_NE(alone.out.find(" (exists)\n"), std::string::npos) << alone.out;
  EXPECT_NE(alone.out.find("mp3.ini (found)\n"), std::string::npos) << alone.out;
  // The file has CRLF line ends, for Notepad of every Windows.
  std::string crlf;
  for (const char c : alone.out) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(alone.file, crlf);

  Process client(HostPath(ZOLVA_STANDIN_EXE), L"--screen-name Tester --room \"Music Den\"", dir);
  ASSERT_TRUE(client.ok());
  ASSERT_TRUE(WaitFor(10, [] { return FindWindowA("AOL Frame25", nullptr) != nullptr; }));
  DiagnoseRun with_client = RunDiagnose(exe);
  EXPECT_EQ(with_client.exit_code, 0u) << with_client.out;
  for (const char* line :
       {"chat client: found\n", "screen name: Tester\n", "chat room: \"Music Den\"\n",
        "entry box: found\n", "transcript: found\n"}) {
    EXPECT_NE(with_client.out.find(line), std::string::npos) << line << with_client.out;
  }
  EXPECT_EQ(FindWindowW(L"ZolvaIntro", nullptr), nullptr);
}

// The box a start without a chat room shows, or nullptr: the one of process
// `owner` when given (a box of an earlier test's program may still be going
// away).
HWND NoRoomBox(DWORD owner = 0) {
  HWND box = nullptr;
  while ((box = FindWindowExW(nullptr, box, L"#32770", L"Zolva MP3 D-Ivo")) != nullptr) {
    DWORD process = 0;
    GetWindowThreadProcessId(box, &process);
    if (owner != 0 && process != owner) continue;
    wchar_t text[512] = {};
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      if (GetWindowTextW(child, text, 512) > 0 && std::wcsstr(text, L"no chat room") != nullptr) {
        return box;
      }
    }
  }
  return nullptr;
}

// Without a chat room the program says so once, pointing at --diagnose and
// the practice room, and goes on to wait for one; with a room it says
// nothing of the kind.
TEST(ProgramUnderWine, StartWithoutAChatRoomSaysSoOnce) {
  const fs::path dir = HostPath(testing::TestScratchDir("app-wine").string());
  const fs::path exe = dir / "zolva-mp3-divo.exe";
  fs::copy_file(HostPath(ZOLVA_PROGRAM_EXE), exe, fs::copy_options::overwrite_existing);
  {
    Process program(exe, L"", dir);
    ASSERT_TRUE(program.ok());
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor(20, [&] { return (box = NoRoomBox(program.id())) != nullptr; }));
    wchar_t text[512] = {};
    std::wstring said;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      if (GetWindowTextW(child, text, 512) > 0) said += text;
    }
    EXPECT_NE(said.find(L"--diagnose"), std::wstring::npos);
    EXPECT_NE(said.find(L"zolva-practice-room.exe"), std::wstring::npos);
    // The program goes on: its windows come while the box is up.
    EXPECT_TRUE(WaitFor(20, [] {
      return FindWindowW(L"ZolvaIntro", nullptr) != nullptr ||
             FindWindowW(L"ZolvaDefault", nullptr) != nullptr;
    }));
    EXPECT_TRUE(program.Running());
  }
  EXPECT_TRUE(WaitFor(10, [] { return NoRoomBox() == nullptr; }));
  TestRoom client(dir);
  ASSERT_TRUE(client.Up());
  Process program(exe, L"", dir);
  ASSERT_TRUE(program.ok());
  ASSERT_TRUE(WaitFor(15, [&] {
    return ReadAll(client.log).find("• loaded by: Tester") != std::string::npos;
  })) << ReadAll(client.log);
  EXPECT_EQ(NoRoomBox(), nullptr);
}

// The two roads that end the program at once, timed from the click on "X"
// and from the last announcement of ".exit" in CD mode.
TEST(ProgramUnderWine, EndsAtOnceAfterTheCloseButtonAndCdExit) {
  enum class Road { kCloseButton, kCdExit };
  for (Road road : {Road::kCloseButton, Road::kCdExit}) {
    SCOPED_TRACE(road == Road::kCloseButton ? "X" : ".exit in CD mode");
    const fs::path dir = HostPath(testing::TestScratchDir("app-wine").string()) /
                         (road == Road::kCloseButton ? "x" : "cd-exit");
    fs::create_directories(dir);
    TestRoom room(dir);
    ASSERT_TRUE(room.Up());
    Process program(HostPath(ZOLVA_PROGRAM_EXE), L"", dir);
    ASSERT_TRUE(program.ok());
    HWND main = nullptr;
    ASSERT_TRUE(WaitFor(20, [&] {
      main = FindWindowW(L"ZolvaDefault", nullptr);
      return main != nullptr && IsWindowVisible(main);
    }));
    if (road == Road::kCloseButton) {
      HWND close = FindWindowExW(main, nullptr, L"BUTTON", L"X");
      ASSERT_NE(close, nullptr);
      PostMessageW(close, BM_CLICK, 0, 0);
    } else {
      std::ofstream(room.say, std::ios::app) << "Tester\t.cd\nTester\t.exit\n";
      ASSERT_TRUE(WaitFor(10, [&] {
        return ReadAll(room.log).find("• unloaded by: tester •") != std::string::npos;
      })) << ReadAll(room.log);
    }
    const auto from = std::chrono::steady_clock::now();
    ASSERT_TRUE(program.WaitExit(10));
    const double seconds = Seconds(std::chrono::steady_clock::now() - from).count();
    std::printf("process gone %.0f ms after %s\n", seconds * 1000,
                road == Road::kCloseButton ? "the click on \"X\"" : "\".exit\" in CD mode");
    EXPECT_LT(seconds, 0.5);
  }
}

// A client that stops pumping messages: every message to it gives up, the
// program keeps answering its own windows and ends by its close button.
TEST(ProgramUnderWine, AHungClientCannotHangTheProgram) {
  const fs::path dir = HostPath(testing::TestScratchDir("app-wine-hang").string());
  const fs::path exe = dir / "zolva-mp3-divo.exe";
  fs::copy_file(HostPath(ZOLVA_PROGRAM_EXE), exe, fs::copy_options::overwrite_existing);
  std::ofstream(dir / "mp3.ini") << "[mp3dir]\r\nDIR=" << dir.string() << "\r\n";
  const fs::path log = dir / "room.log";
  const fs::path say = dir / "say.txt";
  const fs::path hang = dir / "hang";
  std::ofstream(say).flush();
  Process client(HostPath(ZOLVA_STANDIN_EXE),
                 L"--screen-name Tester --log \"" + log.wstring() + L"\" --say-file \"" +
                     say.wstring() + L"\" --hang-file \"" + hang.wstring() + L"\"",
                 dir);
  ASSERT_TRUE(client.ok());
  ASSERT_TRUE(WaitFor(10, [] { return FindWindowA("AOL Frame25", nullptr) != nullptr; }));
  Process program(exe, L"", dir);
  ASSERT_TRUE(program.ok());
  ASSERT_TRUE(WaitFor(15, [&] {
    return ReadAll(log).find("Tester\t\u2022 Get it Here \u2022\n") != std::string::npos;
  })) << ReadAll(log);
  HWND main = nullptr;
  ASSERT_TRUE(WaitFor(5, [&] {
    main = FindWindowW(L"ZolvaDefault", nullptr);
    return main != nullptr && IsWindowVisible(main);
  }));

  std::ofstream(hang).flush();
  std::ofstream(say, std::ios::app) << "Tester\t.total\n";  // never said: the client hangs
  // For a while the program reads the hung room every 50 ms. A posted click
  // reaches it only when it is back in its own message loop, which a send
  // that waited for the client for ever would never let it be.
  std::this_thread::sleep_for(std::chrono::seconds(6));
  ASSERT_TRUE(program.Running());
  HWND close = FindWindowExW(main, nullptr, L"Button", nullptr);
  ASSERT_NE(close, nullptr);
  PostMessageW(main, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(close), BN_CLICKED),
               reinterpret_cast<LPARAM>(close));
  EXPECT_TRUE(program.WaitExit(10));
  EXPECT_TRUE(client.Running());
}

}  // namespace
}  // namespace zolva
