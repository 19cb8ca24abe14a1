#pragma once
// MP3 decoding by libmpg123, gapless (encoder delay and padding removed).
#include <memory>

#include "playback/decoder.h"

namespace zolva {

// Opens `path` (UTF-8 on the file system); nullptr when it is missing,
// unreadable or holds no MPEG audio.
std::unique_ptr<Decoder> OpenMpg123Decoder(const Text& path);

}  // namespace zolva
