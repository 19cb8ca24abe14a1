#pragma once
// The platform's players, built from its decoder, output and CD backends.
// Defined once per platform; the composition root calls these.
#include <memory>
#include <string>

#include "playback/audio_choice.h"
#include "playback/cd_player.h"
#include "playback/media_player.h"

namespace zolva {

std::unique_ptr<MediaPlayer> MakeMediaPlayer(const AudioChoice& audio);
// `device` "" means the default drive; on Linux a .cue image serves as one.
std::unique_ptr<CdPlayer> MakeCdPlayer(const std::string& device, const AudioChoice& audio);

}  // namespace zolva
