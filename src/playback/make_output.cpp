/*
 * Turns the parsed audio choice into one output object; the device maker and the notice are used
 * only for the automatic choice.
 */
#include "playback/make_output.h"

#include <utility>

#include "playback/silent_output.h"
#include "playback/wav_output.h"

namespace zolva {

std::unique_ptr<AudioOutput> MakeOutput(const AudioChoice& choice, DeviceOutputMaker device,
                                        std::shared_ptr<SilenceNotice> notice,
                                        std::shared_ptr<WavFile> wav) {
  switch (choice.kind) {
    case AudioChoice::Kind::kNull:
      return std::make_unique<SilentOutput>();
    case AudioChoice::Kind::kWav:
      // Outputs given the same file object share it; otherwise the output starts from the path in
      // the choice.
      if (wav) return std::make_unique<WavOutput>(std::move(wav));
      return std::make_unique<WavOutput>(choice.wav_path);
    case AudioChoice::Kind::kAuto:
      break;
  }
  return std::make_unique<FallbackOutput>(device(), std::move(notice));
}

}  // namespace zolva
