#pragma once
// The default sound device through winmm's waveOut.
#include <memory>

#include "playback/audio_output.h"

namespace zolva {

// A device output; its Open fails when there is no device, so wrap it in a
// FallbackOutput to keep playing silently then.
std::unique_ptr<AudioOutput> MakeWaveOutOutput();

}  // namespace zolva
