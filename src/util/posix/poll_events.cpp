/*
 * Waits with a single poll on an eventfd and the watched descriptors together. WatchOnce and
 * Unwatch only edit the map, while DispatchPending and WaitFor both end in PollAndRun and differ
 * in the timeout they pass. Wake touches nothing but the eventfd, which makes a poll in progress
 * return, so it can come from another thread while the map stays with the loop thread.
 */
#include "util/posix/poll_events.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <utility>
#include <vector>

#include "util/callback_guard.h"

namespace zolva {
namespace {

short PollEventsOf(DescriptorWatch::Wants wants) {
  switch (wants) {
    case DescriptorWatch::Wants::kRead:
      return POLLIN;
    case DescriptorWatch::Wants::kWrite:
      return POLLOUT;
    case DescriptorWatch::Wants::kReadOrWrite:
      break;
  }
  return POLLIN | POLLOUT;
}

}  // namespace

PollEvents::PollEvents() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wake_.get() < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

DescriptorWatch::WatchId PollEvents::WatchOnce(int fd, Wants wants, std::function<void()> ready) {
  const WatchId id = next_id_++;
  watches_[id] = Watch{fd, wants, std::move(ready)};
  return id;
}

void PollEvents::Unwatch(WatchId id) { watches_.erase(id); }

bool PollEvents::DispatchPending() { return PollAndRun(0); }

void PollEvents::WaitFor(double seconds) {
  int timeout_ms = -1;
  if (std::isfinite(seconds)) {
    // Rounded up: woken early, the loop would only wait again.
    const double ms = std::ceil(std::max(seconds, 0.0) * 1000.0);
    // Capped at an hour so the cast fits an int; a longer wait returns early and the loop waits
    // again.
    timeout_ms = ms > 3.6e6 ? 3600000 : static_cast<int>(ms);
  }
  PollAndRun(timeout_ms);
}

void PollEvents::Wake() {
  const std::uint64_t one = 1;
  // Fails only when the counter is full: the wake-up is due already.
  [[maybe_unused]] const ssize_t n = write(wake_.get(), &one, sizeof one);
}

bool PollEvents::PollAndRun(int timeout_ms) {
  std::vector<pollfd> fds;
  std::vector<WatchId> ids;
  // Slot 0 is the wake-up, so ids[i] belongs to fds[i + 1].
  fds.push_back({wake_.get(), POLLIN, 0});
  for (const auto& [id, watch] : watches_) {
    fds.push_back({watch.fd, PollEventsOf(watch.wants), 0});
    ids.push_back(id);
  }
  int n = 0;
  // Only the pass that does not block retries after a signal; a blocking one returns false, since
  // a retry would start the full timeout again.
  do {
    n = poll(fds.data(), fds.size(), timeout_ms);
  } while (n < 0 && errno == EINTR && timeout_ms == 0);
  if (n <= 0) return false;
  if (fds[0].revents != 0) {
    // Reading resets the counter, so several Wakes end as one; left unread, it would make every
    // later poll return at once.
    std::uint64_t drained = 0;
    [[maybe_unused]] const ssize_t r = read(wake_.get(), &drained, sizeof drained);
  }
  bool ran = false;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (fds[i + 1].revents == 0) continue;
    // Unwatched meanwhile by a watch that ran before it: not run.
    auto it = watches_.find(ids[i]);
    if (it == watches_.end()) continue;
    // Moved out and erased before it runs, so the callback may watch the same descriptor again or
    // call Unwatch without destroying itself.
    std::function<void()> ready = std::move(it->second.ready);
    watches_.erase(it);
    GuardCallback(ready);
    ran = true;
    if (CallbackFailed()) break;  // the rest wait for the pass after the throw
  }
  return ran;
}

}  // namespace zolva
