#pragma once
// The native events of a loop with no toolkit: the descriptors watched, and
// a wake-up, all waited on by one poll.
#include <functional>
#include <map>

#include "util/descriptor_watch.h"
#include "util/event_loop.h"
#include "util/posix/unique_fd.h"

namespace zolva {

class PollEvents final : public NativeEvents, public DescriptorWatch {
 public:
  // Throws std::system_error when no wake-up descriptor can be made.
  PollEvents();
  PollEvents(const PollEvents&) = delete;
  PollEvents& operator=(const PollEvents&) = delete;

  bool DispatchPending() override;
  void WaitFor(double seconds) override;
  void Wake() override;

  WatchId WatchOnce(int fd, Wants wants, std::function<void()> ready) override;
  void Unwatch(WatchId id) override;

 private:
  struct Watch {
    int fd;
    Wants wants;
    std::function<void()> ready;
  };
  // Polls for up to `timeout_ms` (-1: no end) and runs the watches that
  // came; true when any did.
  bool PollAndRun(int timeout_ms);

  UniqueFd wake_;
  std::map<WatchId, Watch> watches_;
  WatchId next_id_ = 1;
};

}  // namespace zolva
