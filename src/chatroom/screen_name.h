#pragma once
// What the chat server allows as a screen name, and the line length it lets
// through. The simulated client enforces both; the scanner uses the name rule
// to tell a speaker's line from a notice of the client.
#include <cstddef>
#include <string>
#include <string_view>

#include "util/result.h"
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

// The check of a --screen-name value: good for a screen name, or empty
// (nobody signed on); else why not, naming it (UTF-8).
Result<void> ScreenNameProblem(std::string_view utf8);

// How a client's windows hold text, and whom its rooms show as speakers.
// kScreenNames: the system code page, and screen names (the chat client,
// and the in-memory client standing in for it). kIrcNicks: UTF-8, so any
// character, and the nicks an IRC server confirmed (the in-memory client
// serving an IRC channel).
enum class RoomTextForm { kScreenNames, kIrcNicks };
// The most characters an IRC nick takes in a room: a protocol line's worth.
inline constexpr std::size_t kMaxRoomNickLength = 512;
// A speaker's name in that form: a screen name; or one word of 1 to
// kMaxRoomNickLength characters, without spaces, controls or the invisible
// characters that reorder text (IsHiddenOrControl).
bool IsSpeakerName(RoomTextForm form, TextView name);
// The most bytes a speaker's name takes in the window's text.
std::size_t MaxSpeakerBytes(RoomTextForm form);
std::string ToRoomBytes(RoomTextForm form, TextView text);
Text FromRoomBytes(RoomTextForm form, std::string_view bytes);

// A said line as the server passes it on: every line or paragraph break
// (CR, LF, VT, FF, U+0085, U+2028, U+2029) a space.
Text WithoutLineBreaks(TextView text);

}  // namespace zolva
