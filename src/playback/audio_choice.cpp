/*
 * Turns the audio option's text into an AudioChoice, matching letter case exactly.
 */
#include "playback/audio_choice.h"

namespace zolva {

std::optional<AudioChoice> AudioChoice::Parse(std::string_view text) {
  if (text == "auto") return AudioChoice{Kind::kAuto, {}};
  if (text == "null") return AudioChoice{Kind::kNull, {}};
  constexpr std::string_view kWav = "wav:";
  // Strictly longer, so "wav:" without a file name is refused.
  if (text.size() > kWav.size() && text.substr(0, kWav.size()) == kWav) {
    return AudioChoice{Kind::kWav, std::string(text.substr(kWav.size()))};
  }
  return std::nullopt;
}

}  // namespace zolva
