/*
 * Converts between UTF-16 and UTF-8, with a few helpers for case and numbers. Utf8StepAt is the
 * one decoder: Utf8SequenceAt turns its ill-formed result into 0, FromUtf8 into a U+FFFD. The
 * other way, ToUtf8 joins surrogate pairs into code points and AppendUtf8 writes their bytes.
 * Neither direction reports an error; bad input shows up as replacement characters.
 */
#include "util/text.h"

namespace zolva {

namespace {

// The sequence at `i`: how many bytes it takes, or, when it is not
// well-formed, how many the maximal ill-formed part takes (at least one).
struct Utf8Step {
  std::size_t used;
  bool whole;
  char32_t value;
};

// Needs i < s.size(). An ASCII byte falls into the last branch and counts as not whole, so callers
// handle bytes below 0x80 themselves.
Utf8Step Utf8StepAt(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  // C0 and C1 could only begin overlong forms, and F5 upwards only values past U+10FFFF, so no
  // branch takes them as a lead byte.
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    // Narrowing the second byte's range rules out overlong forms (E0, F0), surrogates (ED) and
    // values past U+10FFFF (F4), so the finished value needs no check.
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return {1, false, 0};
  }
  // Keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for a length of 2, 3 or 4.
  // E2 82 AC goes 0x2, 0x82, 0x20AC.
  char32_t c = b & (0x7F >> len);
  std::size_t used = 1;
  for (; used < len && i + used < s.size(); ++used) {
    const auto cb = static_cast<unsigned char>(s[i + used]);
    if (cb < (used == 1 ? lo : 0x80) || cb > (used == 1 ? hi : 0xBF)) break;
    c = (c << 6) | (cb & 0x3F);
  }
  // The byte that broke the sequence is not counted: E2 82 41 gives used 2, and 41 is then read
  // afresh as "A".
  return {used, used == len, c};
}

}  // namespace

std::size_t Utf8SequenceAt(std::string_view s, std::size_t i, char32_t& value) {
  const Utf8Step step = Utf8StepAt(s, i);
  if (!step.whole) return 0;
  value = step.value;
  return step.used;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string ToUtf8(TextView text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra step of i skips the low
      // half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A half without its partner, including a high one at the very end of the text.
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

Text FromUtf8(std::string_view s) {
  // Strict decoding: overlong forms, surrogates, values past U+10FFFF and stray
  // bytes each become one U+FFFD (per maximal ill-formed part), never a
  // character they could be read as (C0 AE must not turn into ".").
  Text out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    const Utf8Step step = Utf8StepAt(s, i);
    // used is at least 1 even for ill-formed input, so the loop always moves on.
    i += step.used;
    char32_t c = step.value;
    if (!step.whole) {
      out += u'\uFFFD';
    } else if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

char16_t LowerChar(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  // U+00D7 is the multiplication sign, which sits among the capitals but has no lower case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  // Latin Extended-A: upper and lower case alternate in pairs.
  if (c >= 0x100 && c <= 0x137 && c % 2 == 0) return static_cast<char16_t>(c + 1);
  // U+0138 has no capital before it, so from here the capitals are the odd values; U+0149 shifts
  // them back to even.
  if (c >= 0x139 && c <= 0x148 && c % 2 == 1) return static_cast<char16_t>(c + 1);
  if (c >= 0x14A && c <= 0x177 && c % 2 == 0) return static_cast<char16_t>(c + 1);
  // The lower case of this one lies in Latin-1, outside the pairs.
  if (c == 0x178) return 0xFF;
  if (c == 0x179 || c == 0x17B || c == 0x17D) return static_cast<char16_t>(c + 1);
  return c;
}

Text LowerCase(TextView text) {
  Text out(text);
  for (auto& c : out) c = LowerChar(c);
  return out;
}

Text DecimalText(std::int64_t value) {
  const std::string s = std::to_string(value);
  // Digits and '-' are ASCII, so widening each char gives the right UTF-16 unit.
  return Text(s.begin(), s.end());
}

bool StartsWithNoCase(TextView text, TextView lower) {
  if (text.size() < lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const char16_t c = text[i];
    // Folds A to Z only, unlike LowerChar: an accented capital in text does not match its lower
    // case. An empty prefix matches everything.
    if ((c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c) != lower[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace zolva
