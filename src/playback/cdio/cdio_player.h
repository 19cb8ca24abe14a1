#pragma once
// The audio CD through libcdio: a drive, or a .cue/.bin image standing in
// for one. Audio sectors are read and played through the player engine.
#include <memory>
#include <string>

#include "playback/audio_output.h"
#include "playback/cd_player.h"
#include "playback/player_engine.h"

namespace zolva {

// `device`: "" for the default drive, a device path, or a .cue file.
std::unique_ptr<CdPlayer> MakeCdioPlayer(std::string device, std::unique_ptr<AudioOutput> output);

// The engine that plays a CD player MakeCdioPlayer made, to be paced as the
// MP3 player's is; null for any other player.
PlayerEngine* CdioPlayerEngine(CdPlayer& player);

// libcdio reports to stderr by default; its log handler belongs to the whole
// process, so the program decides, once, that the CD player's own reasons
// are what the user sees instead.
void QuietenCdLibraryLog();

}  // namespace zolva
