/*
 * Cuts tag fields out of the last 128 bytes of a file and, separately, formats a playing time.
 * ReadTagBlock turns any failure into a block of spaces, which TagFieldOfBlock then reports as "no
 * tag"; ReadTagBlockOrWhy keeps the reason instead. Fields are cut after decoding, so their
 * offsets count characters.
 */
#include "tags/mp3info.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "library/path_text.h"
#include "util/regular_file.h"

namespace zolva {
namespace {

TextView Left(TextView text, std::size_t n) { return text.substr(0, std::min(n, text.size())); }

TextView Right(TextView text, std::size_t n) {
  // The min keeps the subtraction from wrapping when the text is shorter than n.
  return text.substr(text.size() - std::min(n, text.size()));
}

Text TwoDigits(std::int64_t value) {
  Text digits = DecimalText(value);
  if (digits.size() < 2) digits.insert(digits.begin(), u'0');
  return digits;
}

}  // namespace

std::string TagBlockOf(std::string_view file_bytes) {
  if (file_bytes.size() < kTagBlockSize) return std::string(kTagBlockSize, ' ');
  return std::string(file_bytes.substr(file_bytes.size() - kTagBlockSize));
}

Result<std::string> ReadTagBlockOrWhy(const Text& path) {
  const Result<std::string> tail = ReadRegularFileTail(ToFsPath(path), kTagBlockSize);
  if (!tail) return tail.failure();
  return Result<std::string>::Ok(TagBlockOf(*tail));
}

std::string ReadTagBlock(const Text& path) {
  if (path.empty()) return std::string(kTagBlockSize, ' ');
  Result<std::string> block = ReadTagBlockOrWhy(path);
  return block ? std::move(block).value() : std::string(kTagBlockSize, ' ');
}

Text TagFieldOfBlock(std::string_view block, TagField field) {
  const Text text = FromCodePage(block);
  if (!text.starts_with(u"TAG")) return u"no tag";
  const TextView rest = TextView(text).substr(3);
  TextView window;
  switch (field) {
    case TagField::kSongTitle:
      window = Left(rest, 30);
      break;
    case TagField::kArtist:
      // The last 30 of the first 60 characters: offsets 30 to 59 after the marker.
      window = Right(Left(rest, 60), 30);
      break;
    case TagField::kAlbumName:
      window = Right(Left(rest, 90), 30);
      break;
    case TagField::kYear:
      window = Right(Left(rest, 94), 4);
      break;
    case TagField::kComments:
      // Counted from the end: with 125 characters after the marker this takes offsets 94 to 123
      // and leaves out the last one, the genre byte.
      window = Left(Right(rest, 31), 30);
      break;
  }
  // Only spaces are trimmed: NUL padding stays.
  const std::size_t first = window.find_first_not_of(u' ');
  if (first == TextView::npos) return u"n/a";
  const std::size_t last = window.find_last_not_of(u' ');
  return Text(window.substr(first, last - first + 1));
}

Text FormatSongLength(double seconds, EventPump* pump) {
  // Beyond what a 32-bit count of seconds holds, the length is not a real
  // one; keep the count (and the events run per minute) bounded.
  constexpr double kLongest = std::numeric_limits<std::int32_t>::max();
  double rounded = std::nearbyint(seconds);  // half to even
  // Written as a negation because every comparison with NaN is false.
  if (!(rounded >= 0)) rounded = 0;          // NaN and negative lengths
  if (rounded > kLongest) rounded = kLongest;
  auto rest = static_cast<std::int64_t>(rounded);
  std::int64_t minutes = 0;
  // Subtracts minute by minute so that the pump runs once for each: 124.5 rounds to 124, two
  // passes leave 4, giving "02:04".
  while (rest >= 60) {
    if (pump != nullptr) pump->RunPending();
    rest -= 60;
    ++minutes;
  }
  return TwoDigits(minutes) + u":" + TwoDigits(rest);
}

}  // namespace zolva
