// The Linux program's system code page is UTF-8, the platform's own, so names,
// folders and text of any script cross the chat-client and mp3.ini boundaries
// whole. Bytes that are not UTF-8 (an mp3.ini an earlier build wrote, an old
// tag) read as Windows-1252, byte by byte.
#include <array>

#include "util/text.h"

namespace zolva {
namespace {

// 0x80..0x9F of Windows-1252; 0 marks the five unassigned bytes, which read as
// the C1 control of the same value, as Windows does.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t Windows1252(unsigned char b) {
  if (b >= 0x80 && b < 0xA0 && kHigh[b - 0x80] != 0) return kHigh[b - 0x80];
  return b;
}

// The length of the well-formed UTF-8 sequence at `i` (shortest form, no
// surrogates, at most U+10FFFF) and its value; 0 when there is none.
std::size_t Utf8At(std::string_view s, std::size_t i, char32_t& value) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (s.size() - i < len) return 0;
  char32_t c = b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const auto cb = static_cast<unsigned char>(s[i + k]);
    if (cb < (k == 1 ? lo : 0x80) || cb > (k == 1 ? hi : 0xBF)) return 0;
    c = (c << 6) | (cb & 0x3F);
  }
  value = c;
  return len;
}

}  // namespace

std::string ToCodePage(TextView text) { return ToUtf8(text); }

Text FromCodePage(std::string_view bytes) {
  Text out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    char32_t c = 0;
    const std::size_t len = b < 0x80 ? 0 : Utf8At(bytes, i, c);
    if (len == 0) {
      out += Windows1252(b);
      ++i;
    } else if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
      i += len;
    } else {
      out += static_cast<char16_t>(c);
      i += len;
    }
  }
  return out;
}

}  // namespace zolva
