// Windows-1252 as the Linux program's "system code page", so that the bytes
// crossing the simulated window boundary are those a Windows system would use.
#include <array>

#include "util/text.h"

namespace zolva {
namespace {

// 0x80..0x9F of Windows-1252; 0 marks the five unassigned bytes.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::string ToCodePage(TextView text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
      continue;
    }
    char b = '?';
    if (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80] == 0) b = static_cast<char>(c);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
      if (kHigh[i] != 0 && kHigh[i] == c) {
        b = static_cast<char>(0x80 + i);
        break;
      }
    }
    out += b;
  }
  return out;
}

Text FromCodePage(std::string_view bytes) {
  Text out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80 && b < 0xA0) {
      // Unassigned bytes map to the C1 control of the same value, as Windows does.
      out += kHigh[b - 0x80] != 0 ? kHigh[b - 0x80] : static_cast<char16_t>(b);
    } else {
      out += static_cast<char16_t>(b);
    }
  }
  return out;
}

}  // namespace zolva
