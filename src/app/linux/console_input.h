#pragma once
// The terminal's side of the Linux program: lines typed at standard input,
// its end (Ctrl-D) and Ctrl-C (SIGINT, SIGTERM, SIGHUP), read on a thread of its own and handed to
// the event loop. The thread is owned: the destructor stops and joins it.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "util/event_loop.h"
#include "util/posix/unique_fd.h"

namespace zolva {

class ConsoleInput {
 public:
  // Call first thing in main, before any thread starts: the interrupt
  // signals are then taken by ConsoleInput instead of ending the process,
  // and SIGPIPE is ignored.
  static void HoldInterrupts();

  using LineHandler = std::function<void(const std::string& line)>;
  // Whether the start of a line, still unfinished, decides all that handing
  // on the whole line would do; its rest is then skipped. Runs on the
  // reading thread.
  using LineSettled = std::function<bool(std::string_view line_start)>;
  // `on_line` null: standard input is left alone. `on_interrupt` runs on
  // the interrupt signals and at the end of standard input when it is read.
  // Both run on the loop.
  ConsoleInput(EventLoop& loop, LineHandler on_line, std::function<void()> on_interrupt,
               LineSettled settled = nullptr);
  ~ConsoleInput();
  ConsoleInput(const ConsoleInput&) = delete;
  ConsoleInput& operator=(const ConsoleInput&) = delete;

 private:
  static constexpr std::size_t kReadSize = 64 * 1024;
  static constexpr std::size_t kFirstSettledCheck = 4096;

  void Read(bool read_lines);

  EventLoop& loop_;
  LineHandler on_line_;
  std::function<void()> on_interrupt_;
  LineSettled settled_;
  UniqueFd signal_fd_;
  UniqueFd stop_fd_;
  std::thread thread_;
};

}  // namespace zolva
