/*
 * Reads typed track numbers and writes lengths for the CD players.
 */
#include "playback/cd_text.h"

namespace zolva {

std::optional<int> ParseTrackNumber(TextView typed) {
  const auto first = typed.find_first_not_of(u' ');
  if (first == TextView::npos) return std::nullopt;
  const auto last = typed.find_last_not_of(u' ');
  const TextView digits = typed.substr(first, last - first + 1);
  // Also bounds n at 999, so it cannot overflow; "007" gives 7.
  if (digits.size() > 3) return std::nullopt;  // a disc has at most 99 tracks
  int n = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    n = n * 10 + (c - u'0');
  }
  return n;
}

// Minutes are not folded into hours: 3725 gives "62:05", and a negative length "00:00".
Text MinutesSeconds(long long seconds) {
  if (seconds < 0) seconds = 0;
  Text minutes = DecimalText(seconds / 60);
  if (minutes.size() < 2) minutes.insert(0, 1, u'0');
  const int s = static_cast<int>(seconds % 60);
  return minutes + u':' + char16_t(u'0' + s / 10) + char16_t(u'0' + s % 10);
}

}  // namespace zolva
