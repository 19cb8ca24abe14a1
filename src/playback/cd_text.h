#pragma once
// Texts shared by the CD players: track numbers as typed, lengths as "mm:ss".
#include <optional>

#include "util/text.h"

namespace zolva {

// A track number typed by the user: decimal digits, spaces around allowed.
// nullopt for anything else (empty, signs, letters, absurdly long).
std::optional<int> ParseTrackNumber(TextView typed);

// Whole seconds as at least two digits of minutes, ":", two of seconds.
Text MinutesSeconds(long long seconds);

}  // namespace zolva
