// The Linux players: libmpg123 decoding, libout123 output (silent when no
// device opens), libcdio for the CD.
#include "playback/cdio/cdio_player.h"
#include "playback/make_output.h"
#include "playback/mpg123/mpg123_decoder.h"
#include "playback/out123/out123_output.h"
#include "playback/player_engine.h"
#include "playback/players.h"

namespace zolva {

std::unique_ptr<MediaPlayer> MakeMediaPlayer(const AudioChoice& audio) {
  return std::make_unique<PlayerEngine>(
      OpenMpg123Decoder, MakeOutput(audio, MakeOut123Output, std::make_shared<SilenceNotice>()));
}

Players MakePlayers(const AudioChoice& audio, const std::string& cd_device) {
  auto notice = std::make_shared<SilenceNotice>();
  // Both players in one WAV file, as both in one sound device.
  std::shared_ptr<WavFile> wav;
  if (audio.kind == AudioChoice::Kind::kWav) wav = std::make_shared<WavFile>(audio.wav_path);
  return Players{std::make_unique<PlayerEngine>(OpenMpg123Decoder,
                                                MakeOutput(audio, MakeOut123Output, notice, wav)),
                 MakeCdioPlayer(cd_device, MakeOutput(audio, MakeOut123Output, notice, wav))};
}

}  // namespace zolva
