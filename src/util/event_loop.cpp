#include "util/event_loop.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "util/callback_guard.h"

namespace zolva {
namespace {

// Whether a due moment equal to now counts as passed.
enum class AtNow { kStays, kPassed };

// Moves a repeating timer's due moment on by whole intervals until it is
// past `now` (or, AtNow::kPassed, at it too). A long virtual wait would take millions
// of steps: the bulk goes in one, the last few one by one as always, so that
// a short gap keeps the exact moments of repeated addition.
void CatchUp(double& due, double interval, double now, AtNow at_now) {
  constexpr double kStepsOneByOne = 100000;
  const double behind = (now - due) / interval;
  if (behind > kStepsOneByOne) due += std::floor(behind - kStepsOneByOne / 2) * interval;
  while (due < now || (at_now == AtNow::kPassed && due == now)) due += interval;
}

}  // namespace

EventLoop::EventLoop(Clock& clock, NativeEvents* native) : clock_(clock), native_(native) {}

EventLoop::TimerId EventLoop::AddTimer(double interval, std::function<void()> handler,
                                       Fires fires) {
  const TimerId id = next_id_++;
  timers_[id] = Timer{interval, clock_.Now() + interval, fires, std::move(handler)};
  return id;
}

void EventLoop::RemoveTimer(TimerId id) { timers_.erase(id); }

void EventLoop::SetTimerDormant(TimerId id, bool dormant) {
  auto it = timers_.find(id);
  if (it == timers_.end() || it->second.fires == Fires::kOnce) return;
  if (it->second.dormant == dormant) return;
  Timer& t = it->second;
  t.dormant = dormant;
  // Onto the first moment of its schedule that has not passed.
  if (!dormant && t.interval > 0) {
    CatchUp(t.due, t.interval, clock_.Now(), AtNow::kStays);
  }
}

double EventLoop::NextTimerDue() const {
  double due = kForever;
  for (const auto& [id, t] : timers_) {
    if (!t.dormant) due = std::min(due, t.due);
  }
  return due;
}

void EventLoop::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(task));
  }
  cv_.notify_one();
  if (native_ != nullptr) native_->Wake();
}

bool EventLoop::RunPosted() {
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks.swap(posted_);
  }
  for (auto& task : tasks) task();
  return !tasks.empty();
}

bool EventLoop::RunDueTimers() {
  const double now = clock_.Now();
  std::vector<TimerId> due;
  for (const auto& [id, t] : timers_) {
    if (t.due <= now) due.push_back(id);
  }
  // Earliest first, then in order of creation.
  std::stable_sort(due.begin(), due.end(),
                   [this](TimerId a, TimerId b) { return timers_[a].due < timers_[b].due; });
  bool ran = false;
  for (TimerId id : due) {
    auto it = timers_.find(id);
    if (it == timers_.end() || it->second.due > clock_.Now()) continue;  // removed or re-armed
    if (it->second.dormant) {
      // Keeps its schedule: the moments it sleeps through stay on it.
      Timer& t = it->second;
      if (t.interval > 0) {
        CatchUp(t.due, t.interval, now, AtNow::kPassed);
      } else {
        t.due = now;
      }
      continue;
    }
    std::function<void()> handler;
    if (it->second.fires == Fires::kEveryInterval) {
      // Re-arm before running, so a handler that waits sees a consistent timer.
      it->second.due = std::max(it->second.due + it->second.interval, now);
      handler = it->second.handler;
    } else {
      handler = std::move(it->second.handler);
      timers_.erase(it);
    }
    handler();
    ran = true;
  }
  return ran;
}

bool EventLoop::RunPending() {
  bool ran = false;
  if (native_ != nullptr) ran |= native_->DispatchPending();
  // A callback may have run inside a native call of a handler too (a message
  // pumped while a window is moved or read): thrown at the next pass.
  ThrowCallbackFailure();
  ran |= RunPosted();
  ran |= RunDueTimers();
  return ran;
}

void EventLoop::WaitUntil(double deadline) {
  const double until = std::min(deadline, NextTimerDue());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!posted_.empty()) return;
  }
  const double now = clock_.Now();
  if (until <= now) return;
  if (clock_.IsVirtual()) {
    // Nothing to wait for in real time: jump to the next moment something happens.
    if (until != kForever) clock_.AdvanceTo(until);
    return;
  }
  const double seconds = until - now;
  if (native_ != nullptr) {
    native_->WaitFor(seconds);
    ThrowCallbackFailure();
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (until == kForever) {
    cv_.wait(lock, [this] { return !posted_.empty(); });
  } else {
    cv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return !posted_.empty(); });
  }
}

void EventLoop::Run() {
  for (;;) {
    if (!RunPending()) WaitUntil(kForever);
  }
}

}  // namespace zolva
