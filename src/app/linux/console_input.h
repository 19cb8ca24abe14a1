#pragma once
// The terminal's side of the Linux program: lines typed at standard input,
// its end (Ctrl-D) and Ctrl-C (SIGINT, SIGTERM, SIGHUP), waited on by the
// event loop's own wait (a DescriptorWatch) and read on the loop.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/descriptor_watch.h"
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
  // on the whole line would do; its rest is then skipped.
  using LineSettled = std::function<bool(std::string_view line_start)>;
  // `on_line` null: standard input is left alone. `on_interrupt` runs on
  // the interrupt signals and at the end of standard input when it is read.
  // All run on the loop; `fds` is the loop's. Throws std::system_error when
  // the signals cannot be taken.
  ConsoleInput(EventLoop& loop, DescriptorWatch& fds, LineHandler on_line,
               std::function<void()> on_interrupt, LineSettled settled = nullptr);
  ~ConsoleInput();
  ConsoleInput(const ConsoleInput&) = delete;
  ConsoleInput& operator=(const ConsoleInput&) = delete;

 private:
  static constexpr std::size_t kReadSize = 64 * 1024;
  static constexpr std::size_t kFirstSettledCheck = 4096;

  void WatchSignals();
  void WatchInput();
  void OnSignal();
  void OnInput();
  void HandOn();

  EventLoop& loop_;
  DescriptorWatch& fds_;
  LineHandler on_line_;
  std::function<void()> on_interrupt_;
  LineSettled settled_;
  UniqueFd signal_fd_;
  std::optional<DescriptorWatch::WatchId> signal_watch_;
  std::optional<DescriptorWatch::WatchId> input_watch_;
  // The line so far. Once `settled_` says its start decides all the line
  // does, it is handed on and the rest up to the line break is skipped
  // unread: a line of megabytes costs one pass over its bytes as they come.
  std::string pending_;
  bool skipping_ = false;
  std::size_t next_check_ = kFirstSettledCheck;
  std::vector<char> buffer_;
};

}  // namespace zolva
