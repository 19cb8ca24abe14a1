#include "app/linux/console_input.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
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

ConsoleInput::ConsoleInput(EventLoop& loop, DescriptorWatch& fds, LineHandler on_line,
                           std::function<void()> on_interrupt, LineSettled settled)
    : loop_(loop),
      fds_(fds),
      on_line_(std::move(on_line)),
      on_interrupt_(std::move(on_interrupt)),
      settled_(std::move(settled)),
      signal_fd_([] {
        const sigset_t set = InterruptSignals();
        return signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
      }()) {
  if (signal_fd_.get() < 0) {
    throw std::system_error(errno, std::generic_category(), "console input");
  }
  WatchSignals();
  if (on_line_) {
    buffer_.resize(kReadSize);
    WatchInput();
  }
}

ConsoleInput::~ConsoleInput() {
  if (signal_watch_) fds_.Unwatch(*signal_watch_);
  if (input_watch_) fds_.Unwatch(*input_watch_);
}

void ConsoleInput::WatchSignals() {
  signal_watch_ = fds_.WatchOnce(signal_fd_.get(), DescriptorWatch::Wants::kRead, [this] {
    signal_watch_.reset();
    OnSignal();
  });
}

void ConsoleInput::WatchInput() {
  input_watch_ = fds_.WatchOnce(STDIN_FILENO, DescriptorWatch::Wants::kRead, [this] {
    input_watch_.reset();
    OnInput();
  });
}

void ConsoleInput::OnSignal() {
  signalfd_siginfo info;
  while (read(signal_fd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
  }
  WatchSignals();
  // Posted, as every line is: it runs after what came before it.
  loop_.Post([this] { on_interrupt_(); });
}

void ConsoleInput::HandOn() {
  if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
  loop_.Post([this, line = std::move(pending_)] { on_line_(line); });
  pending_.clear();
  next_check_ = kFirstSettledCheck;
}

void ConsoleInput::OnInput() {
  const ssize_t n = read(STDIN_FILENO, buffer_.data(), buffer_.size());
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return WatchInput();
  if (n <= 0) {
    // End of input (Ctrl-D, a closed pipe): what was typed without a
    // final Enter is said too, then the program ends as on Ctrl-C, as
    // no one can command it any more. The end waits behind what is due
    // now, so the lines typed last are taken up first.
    if (!skipping_ && !pending_.empty()) HandOn();
    loop_.Post([this] {
      loop_.AddTimer(
          0, [this] { on_interrupt_(); }, EventLoop::Fires::kOnce);
    });
    return;
  }
  std::string_view in(buffer_.data(), static_cast<std::size_t>(n));
  while (!in.empty()) {
    const std::size_t end = in.find('\n');
    if (skipping_) {
      if (end == std::string_view::npos) break;
      skipping_ = false;
    } else {
      pending_.append(in.substr(0, end));
      if (end != std::string_view::npos) {
        HandOn();
      } else if (settled_ && pending_.size() >= next_check_) {
        // Checked at doubling lengths, so the checks cost one pass too.
        if (settled_(pending_)) {
          HandOn();
          skipping_ = true;
        } else {
          next_check_ = pending_.size() * 2;
        }
      }
    }
    if (end == std::string_view::npos) break;
    in.remove_prefix(end + 1);
  }
  WatchInput();
}

}  // namespace zolva
