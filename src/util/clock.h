#pragma once
// Time for waits and timers: seconds on a clock that never runs backwards.
#include <chrono>

namespace zolva {

// Threading: a real clock's Now and IsVirtual on any thread; AdvanceTo, and
// a virtual clock's Now, on the loop thread only (a clock that lets another
// thread read it says so). No call throws.
class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the clock was made; never decreases.
  virtual double Now() const = 0;
  // True when time passes only by AdvanceTo (tests, scripted runs).
  virtual bool IsVirtual() const { return false; }
  // Moves a virtual clock forward to `t` (never back). Real clocks ignore it.
  virtual void AdvanceTo(double /*t*/) {}
};

class SteadyClock final : public Clock {
 public:
  SteadyClock() : start_(std::chrono::steady_clock::now()) {}
  double Now() const override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  std::chrono::steady_clock::time_point ToTimePoint(double t) const {
    return start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(t));
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

// Advanced only on request: waits take no real time and runs repeat exactly.
class VirtualClock final : public Clock {
 public:
  double Now() const override { return now_; }
  bool IsVirtual() const override { return true; }
  void AdvanceTo(double t) override {
    if (t > now_) now_ = t;
  }

 private:
  double now_ = 0.0;
};

}  // namespace zolva
