/*
 * Turns typed text into a double in two passes: a hand-written scan decides whether the text is a
 * number and copies it to ASCII, then std::from_chars converts the copy. The 16-bit parser builds
 * on that result, rounding first and checking the range afterwards. Nothing is shared between
 * calls.
 */
#include "commands/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace zolva {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::optional<double> ParseNumber(TextView text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;

  // Check the grammar on the 16-bit text, copying the accepted characters as
  // ASCII for the conversion: [sign] digits [. digits] [e|E [sign] digits].
  std::string ascii;
  std::size_t i = begin;
  // The sign stays out of `ascii`, since from_chars takes no leading '+'; it is applied to the
  // result at the end.
  bool negative = false;
  if (i < end && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  // Decimal order of the first significant digit, to tell an overflow from
  // an underflow when the conversion reports the value out of range.
  std::int64_t order = 0;
  bool seen_significant = false;
  std::size_t mantissa_digits = 0;
  while (i < end && IsDigit(text[i])) {
    if (text[i] != u'0') seen_significant = true;
    if (seen_significant) ++order;
    ascii += static_cast<char>(text[i]);
    ++mantissa_digits;
    ++i;
  }
  if (i < end && text[i] == u'.') {
    ascii += '.';
    ++i;
    while (i < end && IsDigit(text[i])) {
      if (!seen_significant) {
        if (text[i] != u'0') {
          seen_significant = true;
        } else {
          --order;
        }
      }
      ascii += static_cast<char>(text[i]);
      ++mantissa_digits;
      ++i;
    }
  }
  // Refuses empty text, "+" and "."; one digit on either side of the point is enough, so "5." and
  // ".5" pass.
  if (mantissa_digits == 0) return std::nullopt;
  std::int64_t exponent = 0;
  if (i < end && (text[i] == u'e' || text[i] == u'E')) {
    ascii += 'e';
    ++i;
    bool exponent_negative = false;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
      exponent_negative = text[i] == u'-';
      ascii += static_cast<char>(text[i]);
      ++i;
    }
    std::size_t exponent_digits = 0;
    while (i < end && IsDigit(text[i])) {
      // Saturate: anything this large is out of range either way.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - u'0');
      ascii += static_cast<char>(text[i]);
      ++exponent_digits;
      ++i;
    }
    if (exponent_digits == 0) return std::nullopt;
    if (exponent_negative) exponent = -exponent;
  }
  if (i != end) return std::nullopt;
  // Zero has no significant digit and so no order; "0e999" ends here as 0, "-0" as -0.0.
  if (!seen_significant) return negative ? -0.0 : 0.0;

  double value = 0.0;
  const char* first = ascii.data();
  const char* last = ascii.data() + ascii.size();
  const auto [ptr, ec] = std::from_chars(first, last, value);
  // from_chars leaves `value` untouched here, so the sign of the decimal order decides: "1e400"
  // gives 1 + 400, infinity; "1e-400" gives 1 - 400, zero.
  if (ec == std::errc::result_out_of_range) {
    value = order + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || ptr != last) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

double RoundHalfEven(double value) {
  if (!std::isfinite(value)) return value;
  const double floor = std::floor(value);
  const double fraction = value - floor;
  if (fraction < 0.5) return floor;
  if (fraction > 0.5) return floor + 1.0;
  // An exact half: -2.5 has floor -3, which is odd, so the result is -2.
  return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

std::optional<std::int16_t> ParseInt16(TextView text) {
  const std::optional<double> value = ParseNumber(text);
  if (!value) return std::nullopt;
  const double rounded = RoundHalfEven(*value);
  // Checked before the cast, which is undefined out of range: 32767.5 rounds to 32768 and is
  // refused, -32768.5 rounds to -32768 and passes. Infinity fails here too.
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) return std::nullopt;
  return static_cast<std::int16_t>(rounded);
}

}  // namespace zolva
