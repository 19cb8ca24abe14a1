// The Windows players: the system MP3 codec (ACM) with waveOut (silent when
// no device opens), MCI for the CD.
#include "playback/acm/acm_decoder.h"
#include "playback/make_output.h"
#include "playback/mci/mci_cd_player.h"
#include "playback/player_engine.h"
#include "playback/players.h"
#include "playback/waveout/waveout_output.h"

namespace zolva {

std::unique_ptr<MediaPlayer> MakeMediaPlayer(const AudioChoice& audio) {
  return std::make_unique<PlayerEngine>(
      OpenAcmDecoder, MakeOutput(audio, MakeWaveOutOutput, std::make_shared<SilenceNotice>()));
}

// The drive plays the disc straight to the sound card, so the CD player has
// no output of its own.
Players MakePlayers(const AudioChoice& audio, const std::string& cd_device) {
  return Players{MakeMediaPlayer(audio), MakeMciCdPlayer(cd_device)};
}

}  // namespace zolva
