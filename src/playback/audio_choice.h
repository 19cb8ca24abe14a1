#pragma once
// Which output the players use, as given on the command line: "auto" (the
// sound device, silent when none opens), "null" (silent, in real time) or
// "wav:FILE" (a WAV file, written as fast as the decoder goes).
#include <optional>
#include <string>
#include <string_view>

namespace zolva {

struct AudioChoice {
  enum class Kind { kAuto, kNull, kWav };
  Kind kind = Kind::kAuto;
  std::string wav_path;  // for kWav, in the file system's 8-bit form

  // nullopt for anything else.
  static std::optional<AudioChoice> Parse(std::string_view text);
};

}  // namespace zolva
