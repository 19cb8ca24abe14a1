#include "app/linux/console_input.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace zolva {
namespace {

sigset_t InterruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void ConsoleInput::HoldInterrupts() {
  const sigset_t set = InterruptSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

ConsoleInput::ConsoleInput(EventLoop& loop, LineHandler on_line, std::function<void()> on_interrupt)
    : loop_(loop), on_line_(std::move(on_line)), on_interrupt_(std::move(on_interrupt)) {
  const sigset_t set = InterruptSignals();
  signal_fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (signal_fd_ < 0 || stop_fd_ < 0) {
    const int error = errno;
    if (signal_fd_ >= 0) close(signal_fd_);
    if (stop_fd_ >= 0) close(stop_fd_);
    throw std::system_error(error, std::generic_category(), "console input");
  }
  thread_ = std::thread([this, read_lines = static_cast<bool>(on_line_)] { Read(read_lines); });
}

ConsoleInput::~ConsoleInput() {
  const std::uint64_t one = 1;
  if (write(stop_fd_, &one, sizeof one) < 0) {
    // An eventfd write fails only when the counter is full: it is set already.
  }
  thread_.join();
  close(signal_fd_);
  close(stop_fd_);
}

void ConsoleInput::Read(bool read_lines) {
  std::string pending;
  std::size_t searched = 0;  // pending holds no line break before this
  bool stdin_open = read_lines;
  for (;;) {
    pollfd fds[3] = {{stop_fd_, POLLIN, 0}, {signal_fd_, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, stdin_open ? 3 : 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) return;
    if (fds[1].revents != 0) {
      signalfd_siginfo info;
      while (read(signal_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      }
      loop_.Post([this] { on_interrupt_(); });
    }
    if (stdin_open && fds[2].revents != 0) {
      char buffer[4096];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // End of input: what was typed without a final Enter is said too.
        stdin_open = false;
        if (pending.empty()) continue;
        pending.push_back('\n');
      } else {
        pending.append(buffer, static_cast<std::size_t>(n));
      }
      // Only the bytes just read can hold a new line break: a long line costs
      // one pass, not one pass of all it has so far at every read.
      std::size_t start = 0;
      for (std::size_t end; (end = pending.find('\n', searched)) != std::string::npos;
           start = searched = end + 1) {
        std::string line = pending.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        loop_.Post([this, line = std::move(line)] { on_line_(line); });
      }
      pending.erase(0, start);
      searched = pending.size();
    }
  }
}

}  // namespace zolva
