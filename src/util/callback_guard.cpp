/*
 * Holds the first exception of a guarded callback in a thread-local slot until
 * ThrowCallbackFailure rethrows it on that same thread.
 */
#include "util/callback_guard.h"

namespace zolva {
namespace {

std::exception_ptr& Kept() noexcept {
  thread_local std::exception_ptr kept;
  return kept;
}

}  // namespace

namespace callback_guard_detail {

void Keep(std::exception_ptr failure) noexcept {
  if (!Kept()) Kept() = std::move(failure);
}

}  // namespace callback_guard_detail

bool CallbackFailed() noexcept { return static_cast<bool>(Kept()); }

void ThrowCallbackFailure() {
  // Empties the slot before throwing, so a later failure can be kept.
  if (Kept()) std::rethrow_exception(std::exchange(Kept(), nullptr));
}

}  // namespace zolva
