#pragma once
// What a wait needs of the event loop: run what is pending, or block until
// something is pending or a deadline (on the loop's clock) has come.

namespace zolva {

// Threading: on the loop thread only. Both throw what an event's handler threw
// (the program's end is such a throw).
class EventPump {
 public:
  virtual ~EventPump() = default;
  // Runs every event pending now (posted tasks, due timers, native events).
  // Returns true when at least one ran.
  virtual bool RunPending() = 0;
  // Blocks until an event is pending or the clock has reached `deadline`.
  // Costs no CPU while it blocks.
  virtual void WaitUntil(double deadline) = 0;
};

}  // namespace zolva
