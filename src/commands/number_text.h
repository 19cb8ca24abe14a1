#pragma once
// Numbers as users type them in chat: "7", " 7 ", "-3", "+2", "1.5", ".5",
// "1e2". Only ASCII digits count; words, hex, "inf" and "nan" are not numbers.
#include <cstdint>
#include <optional>

#include "util/text.h"

namespace zolva {

// The value of `text`, or nullopt when it is not a number. Blanks (spaces and
// tabs) around the number are allowed. A number too large for a double reads
// as +/-infinity, one too small as 0, so callers can range-check it.
std::optional<double> ParseNumber(TextView text);

// Nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double value);

// `text` as a 16-bit whole number, rounded halves to even; nullopt when it is
// not a number or lies outside -32768..32767 after rounding.
std::optional<std::int16_t> ParseInt16(TextView text);

}  // namespace zolva
