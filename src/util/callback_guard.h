#pragma once
// The one way out of a C callback. No exception may cross the frames of a
// window procedure, an FLTK callback or a WinEvent hook, yet a handler run
// inside one may throw (ProgramEnded ends the program that way). Such a
// callback runs its body through GuardCallback, which keeps what the body
// throws; the event loop throws it again once the native dispatch that ran
// the callback has returned (EventLoop::RunPending and WaitUntil).
//
// Kept per thread: the system and FLTK call back on the thread that pumps.
// The first exception wins until it is thrown: a later one is a consequence.
#include <exception>
#include <utility>

namespace zolva {

namespace callback_guard_detail {
void Keep(std::exception_ptr failure) noexcept;
}  // namespace callback_guard_detail

template <typename Body>
void GuardCallback(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    callback_guard_detail::Keep(std::current_exception());
  }
}

// A guarded callback of this thread threw and the exception waits to be
// thrown: a native dispatch loop stops taking events then.
bool CallbackFailed() noexcept;

// Throws, once, what a guarded callback of this thread kept; nothing when none.
void ThrowCallbackFailure();

}  // namespace zolva
