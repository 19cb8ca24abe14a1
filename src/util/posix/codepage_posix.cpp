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

}  // namespace

std::string ToCodePage(TextView text) { return ToUtf8(text); }

Text FromCodePage(std::string_view bytes) {
  Text out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    char32_t c = 0;
    const std::size_t len = b < 0x80 ? 0 : Utf8SequenceAt(bytes, i, c);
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
