#pragma once
// Text as the system sees it: 16-bit characters. 8-bit text appears only at
// the platform boundaries (window captions, the chat entry box, mp3.ini), in
// the system code page.
#include <cstdint>
#include <string>
#include <string_view>

namespace zolva {

using Text = std::u16string;
using TextView = std::u16string_view;

// The system's 8-bit code page. Windows: the ANSI code page (CP_ACP), never
// best fit: a character it lacks becomes '?', not a lookalike. Linux: UTF-8,
// the platform's own; bytes that are not UTF-8 read as Windows-1252.
std::string ToCodePage(TextView text);
Text FromCodePage(std::string_view bytes);

// UTF-8 for our own outputs (terminal, trace, file system paths on Linux).
// Lone surrogates become U+FFFD.
std::string ToUtf8(TextView text);
Text FromUtf8(std::string_view utf8);
// One code point (at most U+10FFFF, not a surrogate) as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// The length of the well-formed UTF-8 sequence of two or more bytes at `i`
// (shortest form, no surrogates, at most U+10FFFF) and its value in `value`;
// 0 when there is none there.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t i, char32_t& value);

// Lower case for Latin-1 and Latin Extended-A letters; everything else as is.
char16_t LowerChar(char16_t c);
Text LowerCase(TextView text);

// Decimal digits of a whole number, with a leading '-' when negative.
Text DecimalText(std::int64_t value);

// '0' to '9' and nothing else (of any width: a char, char16_t or char32_t).
constexpr bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// A control character: C0, DEL or C1.
constexpr bool IsControlCharacter(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
// A control character (which holds CR, LF, VT, FF and U+0085) or the line or
// paragraph separator U+2028, U+2029: whatever may break a line.
constexpr bool IsLineBreakOrControl(char32_t c) {
  return IsControlCharacter(c) || c == 0x2028 || c == 0x2029;
}

// What a terminal must never get from a peer: a line break or control, or
// an invisible format character that reorders or hides text (the Arabic
// letter mark, zero-width characters and bidi marks, embeddings, overrides
// and isolates, the word joiner and invisible operators, the BOM, the
// interlinear annotation characters).
constexpr bool IsHiddenOrControl(char32_t c) {
  return IsLineBreakOrControl(c) || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF ||
         (c >= 0xFFF9 && c <= 0xFFFB);
}

// Whether `text` begins with `lower`, its ASCII letters compared in lower
// case; `lower` is all lower case.
bool StartsWithNoCase(TextView text, TextView lower);

}  // namespace zolva
