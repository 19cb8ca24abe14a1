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

// The position (from 1) of the first occurrence of `needle` in `haystack` at or
// after position `start`; 0 when there is none. An empty needle is found at
// `start` when `start` lies within the text or just after it.
std::size_t InStr(std::size_t start, TextView haystack, TextView needle);

}  // namespace zolva
