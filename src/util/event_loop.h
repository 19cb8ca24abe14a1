#pragma once
// The one event loop of the program: timers and posted tasks on the loop's
// thread, over a real or a virtual clock, optionally merged with a toolkit's
// native event queue.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include "util/clock.h"
#include "util/event_pump.h"

namespace zolva {

// A toolkit's own event queue (window messages, X events). Called on the loop
// thread, except Wake. Its callbacks run their handlers through GuardCallback
// (util/callback_guard.h), and the loop throws what they kept once
// DispatchPending or WaitFor has returned; neither throws it itself.
class NativeEvents {
 public:
  virtual ~NativeEvents() = default;
  // Dispatches native events that are pending now; true when any ran. Where
  // the queue allows it, stops taking events once a callback has failed
  // (CallbackFailed): the rest wait for the pass after the loop's throw.
  virtual bool DispatchPending() = 0;
  // Blocks up to `seconds` for a native event (and dispatches it) or a Wake.
  virtual void WaitFor(double seconds) = 0;
  // Any thread: makes a running WaitFor return soon.
  virtual void Wake() = 0;
};

class EventLoop final : public EventPump {
 public:
  using TimerId = std::uint64_t;
  static constexpr double kForever = std::numeric_limits<double>::infinity();

  explicit EventLoop(Clock& clock, NativeEvents* native = nullptr);
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  Clock& clock() { return clock_; }

  enum class Fires { kEveryInterval, kOnce };
  // A timer that fires every `interval` seconds, or once after it. Its
  // handler may wait (PauseFor): a repeating timer can then fire again
  // inside it.
  TimerId AddTimer(double interval, std::function<void()> handler,
                   Fires fires = Fires::kEveryInterval);
  void RemoveTimer(TimerId id);
  // A dormant repeating timer keeps its schedule but neither runs nor wakes
  // the loop: woken again, it fires at its next due moment, as if it had
  // fired at every one it slept through.
  void SetTimerDormant(TimerId id, bool dormant);
  // Deadline of the earliest timer that is not dormant, kForever when none.
  double NextTimerDue() const;

  // Any thread: runs `task` on the loop thread at its next pass.
  void Post(std::function<void()> task);

  // Both throw what a handler threw, a native callback's included. The
  // program's end is such a throw: a wait nested in a handler never returns
  // into it after the end.
  bool RunPending() override;
  void WaitUntil(double deadline) override;

  // Runs until a handler throws.
  [[noreturn]] void Run();

 private:
  struct Timer {
    double interval;
    double due;
    Fires fires;
    std::function<void()> handler;
    bool dormant = false;
  };

  bool RunPosted();
  bool RunDueTimers();

  Clock& clock_;
  NativeEvents* native_;
  std::map<TimerId, Timer> timers_;
  TimerId next_id_ = 1;

  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::function<void()>> posted_;
};

}  // namespace zolva
