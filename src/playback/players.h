#pragma once
// The platform's players, built from its decoder, output and CD backends.
// Defined once per platform; the composition root calls these.
#include <memory>
#include <string>

#include "playback/audio_choice.h"
#include "playback/cd_player.h"
#include "playback/media_player.h"

namespace zolva {

struct Players {
  std::unique_ptr<MediaPlayer> media;
  std::unique_ptr<CdPlayer> cd;
};

// Both players of the program. `cd_device` "" means the default drive; on
// Linux a .cue image serves as one. The two share one notice of silence.
Players MakePlayers(const AudioChoice& audio, const std::string& cd_device);

// One player alone (for tests and tools).
std::unique_ptr<MediaPlayer> MakeMediaPlayer(const AudioChoice& audio);

}  // namespace zolva
