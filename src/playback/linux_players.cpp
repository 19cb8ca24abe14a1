// The Linux players: libmpg123 decoding, libout123 output (silent when no
// device opens), libcdio for the CD.
#include "playback/cdio/cdio_player.h"
#include "playback/fallback_output.h"
#include "playback/mpg123/mpg123_decoder.h"
#include "playback/out123/out123_output.h"
#include "playback/player_engine.h"
#include "playback/players.h"
#include "playback/wav_output.h"

namespace zolva {
namespace {

std::unique_ptr<AudioOutput> MakeOutput(const AudioChoice& audio,
                                        std::shared_ptr<SilenceNotice> notice) {
  switch (audio.kind) {
    case AudioChoice::Kind::kNull:
      return std::make_unique<SilentOutput>();
    case AudioChoice::Kind::kWav:
      return std::make_unique<WavOutput>(audio.wav_path);
    case AudioChoice::Kind::kAuto:
      break;
  }
  return std::make_unique<FallbackOutput>(MakeOut123Output(), std::move(notice));
}

}  // namespace

std::unique_ptr<MediaPlayer> MakeMediaPlayer(const AudioChoice& audio) {
  return std::make_unique<PlayerEngine>(OpenMpg123Decoder,
                                        MakeOutput(audio, std::make_shared<SilenceNotice>()));
}

Players MakePlayers(const AudioChoice& audio, const std::string& cd_device) {
  auto notice = std::make_shared<SilenceNotice>();
  return Players{std::make_unique<PlayerEngine>(OpenMpg123Decoder, MakeOutput(audio, notice)),
                 MakeCdioPlayer(cd_device, MakeOutput(audio, notice))};
}

}  // namespace zolva
