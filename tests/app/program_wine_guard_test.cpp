// Who the Windows program answers, end to end beside the practice room: only
// the signed-on user's exact name (lookalikes must not collapse to it on
// their way through the 8-bit code page), and only one copy per settings file.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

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

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The program beside mp3.ini (one MP3 listed) and the practice room signed on
// as ZolvaUser; lines are said through the say file.
class GuardUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = HostPath(testing::TestScratchDir("app-wine-guard").string());
    exe = dir / "zolva-mp3-divo.exe";
    fs::copy_file(HostPath(ZOLVA_PROGRAM_EXE), exe, fs::copy_options::overwrite_existing);
    fs::create_directories(dir / "music");
    std::ofstream(dir / "music" / "one.mp3");
    std::ofstream(dir / "mp3.ini") << "[mp3dir]\r\nDIR=" << (dir / "music").string() << "\r\n";
    log = dir / "room.log";
    say = dir / "say.txt";
    std::ofstream(say).flush();
    client = std::make_unique<Process>(HostPath(ZOLVA_STANDIN_EXE),
                                       L"--screen-name ZolvaUser --log \"" + log.wstring() +
                                           L"\" --say-file \"" + say.wstring() + L"\"",
                                       dir);
    ASSERT_TRUE(client->ok());
    ASSERT_TRUE(WaitFor(10, [] { return FindWindowA("AOL Frame25", nullptr) != nullptr; }));
    program = std::make_unique<Process>(exe, L"", dir);
    ASSERT_TRUE(program->ok());
    ASSERT_TRUE(WaitFor(20, [&] {
      return ReadAll(log).find("ZolvaUser\t• Get it Here •\n") != std::string::npos;
    })) << ReadAll(log);
  }
  void TearDown() override {
    program.reset();
    client.reset();
  }

  fs::path dir, exe, log, say;
  std::unique_ptr<Process> client;
  std::unique_ptr<Process> program;
};

TEST_F(GuardUnderWine, LookalikesOfTheUserAreNotObeyed) {
  // Best fit would make each of these "ZolvaUser" (UTF-8 in the say file).
  std::ofstream(say, std::ios::app) << "ＺolvaUser\t.total\n"
                                    << "ZōlvaUser\t.dir C:\\windows\n"
                                    << "ZolvaUşer\t.exit\n"
                                    << "ZolvaUser\t.total\n";
  const std::string total = "ZolvaUser\t• Zolva MP3 D-Ivo • total mp3s [1]\n";
  ASSERT_TRUE(WaitFor(15, [&] { return ReadAll(log).find(total) != std::string::npos; }))
      << ReadAll(log);
  // Time for a wrongly obeyed line to show.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::string room = ReadAll(log);
  EXPECT_NE(room.find("ＺolvaUser\t.total\n"), std::string::npos) << room;  // said, shown whole
  EXPECT_EQ(Count(room, total), 1u) << room;
  EXPECT_EQ(room.find("dir is"), std::string::npos) << room;
  EXPECT_EQ(room.find("Unloaded"), std::string::npos) << room;
  EXPECT_EQ(ReadAll(dir / "mp3.ini").find("windows"), std::string::npos);
  EXPECT_EQ(FindWindowW(L"ZolvaOutro", nullptr), nullptr);
}

// Says a line of the user's at once, as the practice room's frame takes it.
void SayNow(const std::string& line) {
  HWND frame = FindWindowA("AOL Frame25", nullptr);
  COPYDATASTRUCT data{1, static_cast<DWORD>(line.size()), const_cast<char*>(line.data())};
  SendMessageA(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

// Types `text` and Enter on the keyboard, into whatever window has it.
void TypeOnKeyboard(const std::wstring& text) {
  for (wchar_t c : text + L"\r") {
    INPUT keys[2] = {};
    for (INPUT& key : keys) {
      key.type = INPUT_KEYBOARD;
      key.ki.wScan = c;
      key.ki.dwFlags = KEYEVENTF_UNICODE;
    }
    keys[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
  }
}

// The program's windows show and hide without taking the keyboard from the
// chat room, and at once: a command typed after ".show" without a click is
// answered.
TEST_F(GuardUnderWine, ShowAndHideLeaveTheKeyboardInTheRoom) {
  HWND frame = FindWindowA("AOL Frame25", nullptr);
  HWND main = nullptr;
  ASSERT_TRUE(WaitFor(10, [&] {
    main = FindWindowW(L"ZolvaDefault", nullptr);
    return main != nullptr && IsWindowVisible(main);
  }));
  EXPECT_EQ(GetForegroundWindow(), frame);
  for (const char* command : {".hide", ".show", ".hide", ".show"}) {
    SCOPED_TRACE(command);
    const bool shown = std::string(command) == ".show";
    const auto said = std::chrono::steady_clock::now();
    SayNow(std::string("ZolvaUser\t") + command);
    ASSERT_TRUE(WaitFor(5, [&] { return (IsWindowVisible(main) != 0) == shown; }));
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - said).count();
    std::printf("%s took %.3f s\n", command, took);
    // 0.2 s on an idle machine; the bound leaves room for a loaded one.
    EXPECT_LT(took, 1.0);
    EXPECT_EQ(GetForegroundWindow(), frame);
  }
  // Typed only once the program has typed its last answer: keys pressed while
  // it fills the same entry line would land in its answer.
  ASSERT_TRUE(WaitFor(5, [&] { return Count(ReadAll(log), "- Commands Visible •\n") == 2; }))
      << ReadAll(log);
  TypeOnKeyboard(L".total");
  const std::string total = "ZolvaUser\t• Zolva MP3 D-Ivo • total mp3s [1]\n";
  EXPECT_TRUE(WaitFor(10, [&] { return ReadAll(log).find(total) != std::string::npos; }))
      << ReadAll(log);
}

// Runs `exe` with `args`, standard output and error into one file.
ExeRun RunWithArgs(const fs::path& exe, const std::wstring& args) {
  return RunToEnd(exe, args, exe.parent_path() / "args-out.txt", 20000);
}

// The exe takes its arguments as the Linux one does: help and version are
// answered, anything else refused with exit code 2, and nothing reaches the
// room, whether a copy runs already or not.
TEST_F(GuardUnderWine, ArgumentsAreTakenAsOnLinux) {
  static constexpr struct {
    const wchar_t* args;
    DWORD exit_code;
    const char* says;
  } kCases[] = {
      {L"--help", 0, "usage: zolva-mp3-divo"},
      {L"--version", 0, "zolva-mp3-divo 1.0.0"},
      {L"--diagnos", 2, "zolva-mp3-divo: unknown option --diagnos (see --help)\n"},
      {L"--diagnose --help", 2, "one option at most"},
      {L"play", 2, "unknown option play"},
  };
  for (const auto& c : kCases) {
    const ExeRun run = RunWithArgs(exe, c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(Count(ReadAll(log), "• loaded by:"), 1u) << ReadAll(log);
}

// A second copy on the same mp3.ini says so in a message box and ends with
// its own exit code, typing nothing; the first goes on answering alone.
TEST_F(GuardUnderWine, ASecondCopyOnTheSameSettingsFileSaysSoAndEnds) {
  Process second(exe, L"", dir);
  ASSERT_TRUE(second.ok());
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor(15, [&] {
    box = FindWindowW(L"#32770", L"Zolva MP3 D-Ivo");
    return box != nullptr;
  }));
  DWORD owner = 0;
  GetWindowThreadProcessId(box, &owner);
  EXPECT_EQ(owner, second.id());
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(second.WaitExit(10));
  EXPECT_EQ(second.ExitCode(), 3u);

  std::ofstream(say, std::ios::app) << "ZolvaUser\t.total\n";
  const std::string total = "ZolvaUser\t• Zolva MP3 D-Ivo • total mp3s [1]\n";
  ASSERT_TRUE(WaitFor(15, [&] { return ReadAll(log).find(total) != std::string::npos; }))
      << ReadAll(log);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::string room = ReadAll(log);
  EXPECT_EQ(Count(room, total), 1u) << room;
  EXPECT_EQ(Count(room, "• loaded by: ZolvaUser"), 1u) << room;
}

}  // namespace
}  // namespace zolva
