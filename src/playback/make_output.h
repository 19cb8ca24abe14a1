#pragma once
// The output an AudioChoice names, made the same way on every platform; only
// the sound device differs, and the platform's player file passes it in.
#include <memory>

#include "playback/audio_choice.h"
#include "playback/audio_output.h"
#include "playback/fallback_output.h"
#include "playback/wav_output.h"

namespace zolva {

// Makes the platform's sound-device output.
using DeviceOutputMaker = std::unique_ptr<AudioOutput> (*)();

// "null": silent in real time; "wav:FILE": that WAV file (`wav` when given,
// the one file that every output of the run writes); "auto": the device
// from `device` (made only then), falling back to silence when it will not
// open or stops, told once through `notice`.
std::unique_ptr<AudioOutput> MakeOutput(const AudioChoice& choice, DeviceOutputMaker device,
                                        std::shared_ptr<SilenceNotice> notice,
                                        std::shared_ptr<WavFile> wav = nullptr);

}  // namespace zolva
