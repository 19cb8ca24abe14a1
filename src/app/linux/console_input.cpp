#include "app/linux/console_input.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <vector>

namespace zolva {
namespace {

sigset_t InterruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);  // the terminal closed
  return set;
}

}  // namespace

void ConsoleInput::HoldInterrupts() {
  const sigset_t set = InterruptSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // A reader that went away (| head -1) fails the write, which is said; it
  // must not kill the program before the WAV header is whole.
  signal(SIGPIPE, SIG_IGN);
}

ConsoleInput::ConsoleInput(EventLoop& loop, LineHandler on_line, std::function<void()> on_interrupt,
                           LineSettled settled)
    : loop_(loop),
      on_line_(std::move(on_line)),
      on_interrupt_(std::move(on_interrupt)),
      settled_(std::move(settled)),
      signal_fd_([] {
        const sigset_t set = InterruptSignals();
        return signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
      }()),
      stop_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (signal_fd_.get() < 0 || stop_fd_.get() < 0) {
    throw std::system_error(errno, std::generic_category(), "console input");
  }
  thread_ = std::thread([this, read_lines = static_cast<bool>(on_line_)] { Read(read_lines); });
}

ConsoleInput::~ConsoleInput() {
  const std::uint64_t one = 1;
  if (write(stop_fd_.get(), &one, sizeof one) < 0) {
    // An eventfd write fails only when the counter is full: it is set already.
  }
  thread_.join();
}

void ConsoleInput::Read(bool read_lines) {
  // The line so far. Once `settled_` says its start decides all the line
  // does, it is handed on and the rest up to the line break is skipped unread:
  // a line of megabytes costs one pass over its bytes as they arrive.
  std::string pending;
  bool skipping = false;
  std::size_t next_check = kFirstSettledCheck;
  auto hand_on = [this, &pending, &next_check] {
    if (!pending.empty() && pending.back() == '\r') pending.pop_back();
    loop_.Post([this, line = std::move(pending)] { on_line_(line); });
    pending.clear();
    next_check = kFirstSettledCheck;
  };
  bool stdin_open = read_lines;
  std::vector<char> buffer(kReadSize);
  for (;;) {
    pollfd fds[3] = {
        {stop_fd_.get(), POLLIN, 0}, {signal_fd_.get(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, stdin_open ? 3 : 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) return;
    if (fds[1].revents != 0) {
      signalfd_siginfo info;
      while (read(signal_fd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      }
      loop_.Post([this] { on_interrupt_(); });
    }
    if (stdin_open && fds[2].revents != 0) {
      const ssize_t n = read(STDIN_FILENO, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // End of input (Ctrl-D, a closed pipe): what was typed without a
        // final Enter is said too, then the program ends as on Ctrl-C, as
        // no one can command it any more. The end waits behind what is due
        // now, so the lines typed last are taken up first.
        stdin_open = false;
        if (!skipping && !pending.empty()) hand_on();
        loop_.Post([this] {
          loop_.AddTimer(
              0, [this] { on_interrupt_(); }, EventLoop::Fires::kOnce);
        });
        continue;
      }
      std::string_view in(buffer.data(), static_cast<std::size_t>(n));
      while (!in.empty()) {
        const std::size_t end = in.find('\n');
        if (skipping) {
          if (end == std::string_view::npos) break;
          skipping = false;
        } else {
          pending.append(in.substr(0, end));
          if (end != std::string_view::npos) {
            hand_on();
          } else if (settled_ && pending.size() >= next_check) {
            // Checked at doubling lengths, so the checks cost one pass too.
            if (settled_(pending)) {
              hand_on();
              skipping = true;
            } else {
              next_check = pending.size() * 2;
            }
          }
        }
        if (end == std::string_view::npos) break;
        in.remove_prefix(end + 1);
      }
    }
  }
}

}  // namespace zolva
