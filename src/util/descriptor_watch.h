#pragma once
// Waiting on POSIX descriptors as part of the event loop's own waiting: the
// native event queue that the loop waits on takes them in (FLTK's
// Fl::add_fd; util/posix/poll_events.h for a loop with no toolkit), so a
// descriptor needs no thread of its own to wait on it and post.
#include <cstdint>
#include <functional>

namespace zolva {

// Loop thread only. Throws nothing.
class DescriptorWatch {
 public:
  using WatchId = std::uint64_t;
  enum class Wants { kRead, kWrite, kReadOrWrite };

  virtual ~DescriptorWatch() = default;
  // Runs `ready` once, on the loop thread from the loop's dispatch of native
  // events, when `fd` is ready for what it `wants` (or has failed or hung
  // up); the watch is over then. At most one watch per descriptor. `ready`
  // runs through GuardCallback: what it throws, the loop throws.
  virtual WatchId WatchOnce(int fd, Wants wants, std::function<void()> ready) = 0;
  // Ends a watch that has not fired; nothing for one that has.
  virtual void Unwatch(WatchId id) = 0;
};

}  // namespace zolva
