/*
 * Starts Windows programs and observes them from outside. Process leaves its child running beside
 * the test, which polls for effects with WaitFor and must check ok() before using the child's
 * handles. RunToEnd instead blocks until the program ends or its time is up, then returns the exit
 * code and the output read back through ReadAll. Both quote the program's path and append the
 * arguments as given, so arguments with spaces need their own quotes.
 */
#pragma once
// What the end-to-end Windows tests share: build paths on Wine's drive Z:, a
// child process that is ended with the test, and polling for a condition.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace zolva::testing {

// Paths from the build are Linux paths; under Wine they live on drive Z:.
inline std::filesystem::path HostPath(std::string path) {
  // "/build/a.ini" becomes "Z:\build\a.ini"; a relative path only has its slashes turned.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return std::filesystem::path(path);
}

class Process {
 public:
  Process(const std::filesystem::path& exe, const std::wstring& args,
          const std::filesystem::path& directory) {
    // A writable string, since CreateProcessW may change the command line in place. The path comes
    // first because programs expect their own name there.
    std::wstring command = L"\"" + exe.wstring() + L"\" " + args;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ok_ = CreateProcessW(exe.wstring().c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         directory.wstring().c_str(), &startup, &info_) != 0;
  }
  ~Process() {
    if (!ok_) return;
    // TerminateProcess returns before the process is gone, hence the wait, which is limited to 5
    // seconds.
    if (Running()) TerminateProcess(info_.hProcess, 1);
    WaitForSingleObject(info_.hProcess, 5000);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  // A copy would close the same handles twice.
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool ok() const { return ok_; }
  DWORD id() const { return info_.dwProcessId; }
  bool WaitExit(double seconds) {
    return WaitForSingleObject(info_.hProcess, static_cast<DWORD>(seconds * 1000)) == WAIT_OBJECT_0;
  }
  bool Running() { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
  // Meaningful only after the process has ended; until then Windows reports STILL_ACTIVE.
  DWORD ExitCode() {
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }

 private:
  bool ok_ = false;
  PROCESS_INFORMATION info_{};
};

inline bool WaitFor(double seconds, const std::function<bool()>& condition,
                    std::chrono::microseconds step = std::chrono::milliseconds(20)) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(step);
  }
  // A last look after the deadline: the condition may have come true during the final sleep, and
  // with 0 seconds it is still checked once.
  return condition();
}

// Bytes come back unchanged, line ends included; a file that cannot be opened gives an empty
// string.
inline std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `exe` with `args` in its own folder to its end (ended after
// `timeout_ms`), standard output and error into `out_path`.
struct ExeRun {
  // Stays 99 if the program cannot be started, the same code a timed-out program is ended with.
  DWORD exit_code = 99;
  std::string out;
};
inline ExeRun RunToEnd(const std::filesystem::path& exe, const std::wstring& args,
                       const std::filesystem::path& out_path, DWORD timeout_ms) {
  // The handle must be inheritable, and CreateProcessW told to pass handles on, for the child to
  // write to it.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(out_path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  // One handle for both streams, so they share a file position and do not overwrite each other.
  startup.hStdError = out;
  PROCESS_INFORMATION info{};
  std::wstring command = L"\"" + exe.wstring() + L"\" " + args;
  ExeRun run;
  if (CreateProcessW(exe.wstring().c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     exe.parent_path().wstring().c_str(), &startup, &info)) {
    if (WaitForSingleObject(info.hProcess, timeout_ms) != WAIT_OBJECT_0) {
      TerminateProcess(info.hProcess, 99);
    }
    GetExitCodeProcess(info.hProcess, &run.exit_code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  CloseHandle(out);
  run.out = ReadAll(out_path);
  return run;
}

}  // namespace zolva::testing
