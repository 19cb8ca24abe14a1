#pragma once
// The audio CD through the MCI "cdaudio" device, in tracks, minutes, seconds
// and frames. The drive plays the disc itself.
#include <memory>
#include <string>

#include "playback/cd_player.h"

namespace zolva {

// `drive`: "" for the default CD drive, else a drive such as "D:".
std::unique_ptr<CdPlayer> MakeMciCdPlayer(std::string drive);

}  // namespace zolva
