#pragma once
// The default sound device through libout123.
#include <memory>

#include "playback/audio_output.h"

namespace zolva {

// A device output; its Open fails when there is no device, so wrap it in a
// FallbackOutput to keep playing silently then.
std::unique_ptr<AudioOutput> MakeOut123Output();

}  // namespace zolva
