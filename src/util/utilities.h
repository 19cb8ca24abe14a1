#pragma once
// The shared free procedures: text replacement, space removal, random draws,
// waits that keep events flowing and the back-off of retries.
#include <algorithm>
#include <cstdint>

#include "util/clock.h"
#include "util/event_pump.h"
#include "util/text.h"

namespace zolva {

// Replaces every occurrence of `search` from left to right, never looking
// inside a replacement just inserted. `text` is left holding the result, which
// is also returned. An empty `search` replaces nothing.
Text ReplaceText(Text& text, TextView search, TextView replacement);

// The text without its U+0020 spaces; other blanks stay.
Text StripSpaces(TextView text);

// A whole number from 1 to n (1 when n < 1), from a generator reseeded from a
// high-resolution clock at every call.
std::int32_t RandomUpTo(std::int32_t n);

// Waits `seconds` on `clock` while running the events of `pump`. Never spins:
// between events it blocks until the next one or the deadline.
void PauseFor(double seconds, Clock& clock, EventPump& pump);

// The wait before the next retry after one of `wait`: twice as long, at most
// `most`.
constexpr double NextBackOff(double wait, double most) { return std::min(wait * 2, most); }

}  // namespace zolva
