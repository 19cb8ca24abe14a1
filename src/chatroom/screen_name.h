#pragma once
// What the chat server allows as a screen name, and the line length it lets
// through. The simulated client enforces both; the scanner uses the name rule
// to tell a speaker's line from a notice of the client.
#include <cstddef>
#include <string>
#include <string_view>

#include "util/text.h"

namespace zolva {

inline constexpr std::size_t kMinScreenNameLength = 3;
inline constexpr std::size_t kMaxScreenNameLength = 16;
// The most characters a said line shows; the server cuts the rest.
inline constexpr std::size_t kMaxSaidLineLength = 512;

// A letter of any script as far as the Basic Multilingual Plane's letter
// blocks go: punctuation, symbols, marks and controls are not letters.
bool IsNameLetter(char16_t c);
// 3 to 16 characters: letters, digits 0-9 and spaces, the first a letter.
bool IsScreenName(TextView name);

// The check of a --screen-name value: empty when it is good (a screen name,
// or empty: nobody signed on), else why not, naming it (UTF-8).
std::string ScreenNameProblem(std::string_view utf8);

// A said line as the server passes it on: every line or paragraph break
// (CR, LF, VT, FF, U+0085, U+2028, U+2029) a space.
Text WithoutLineBreaks(TextView text);

}  // namespace zolva
