#pragma once
// MP3 decoding by the system's own codec through the Audio Compression
// Manager, fed one frame at a time.
#include <memory>

#include "playback/decoder.h"

namespace zolva {

// Opens `path`; nullptr when it is missing, unreadable, holds no Layer III
// frames, or the system has no codec for them.
std::unique_ptr<Decoder> OpenAcmDecoder(const Text& path);

}  // namespace zolva
