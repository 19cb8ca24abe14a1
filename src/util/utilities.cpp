#include "util/utilities.h"

#include <chrono>
#include <cmath>
#include <random>
#include <string>

namespace zolva {

Text ReplaceText(Text& text, TextView search, TextView replacement) {
  if (search.empty()) return text;
  std::size_t pos = text.find(search);
  if (pos == Text::npos) return text;
  // Built in one pass: the result is the same as replacing in place and
  // resuming after each inserted replacement, without the quadratic copies.
  Text out;
  out.reserve(text.size());
  std::size_t from = 0;
  while (pos != Text::npos) {
    out.append(text, from, pos - from);
    out.append(replacement);
    from = pos + search.size();
    pos = text.find(search, from);
  }
  out.append(text, from, Text::npos);
  text = out;
  return out;
}

Text StripSpaces(TextView text) {
  Text out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c != u' ') out += c;
  }
  return out;
}

std::int32_t RandomUpTo(std::int32_t n) {
  const auto seed = static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
  std::mt19937_64 generator(seed);
  // The count goes through its decimal text and back, as the callers expect.
  const double count = std::stod(std::to_string(n));
  const double r = std::generate_canonical<double, 53>(generator);
  double result = std::floor(count * r + 1.0);
  if (result < 1.0) result = 1.0;
  if (count >= 1.0 && result > count) result = count;
  return static_cast<std::int32_t>(result);
}

void PauseFor(double seconds, Clock& clock, EventPump& pump) {
  const double start = clock.Now();
  const double deadline = start + seconds;
  while (clock.Now() < deadline) {
    if (!pump.RunPending()) pump.WaitUntil(deadline);
  }
}

}  // namespace zolva
