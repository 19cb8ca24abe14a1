#pragma once
// Writes the audio to a RIFF WAV file (16-bit PCM) as it comes, for tests and
// for "--audio wav:FILE" (the player paces it by the program's clock). The
// header's sizes are fixed up after every block; a run that played nothing
// still leaves an empty file.
#include <cstdio>
#include <memory>
#include <string>

#include "playback/audio_output.h"

namespace zolva {

class WavOutput final : public AudioOutput {
 public:
  explicit WavOutput(std::string path) : path_(std::move(path)) {}
  ~WavOutput() override { Close(); }
  WavOutput(const WavOutput&) = delete;
  WavOutput& operator=(const WavOutput&) = delete;

  // The first Open (or one with a new format) starts the file afresh; later
  // ones with the same format append, so a whole session is one file.
  bool Open(PcmFormat format) override;
  bool Write(const std::int16_t* samples, std::size_t frames) override;
  void Pause() override {}
  void Resume() override {}
  void Flush() override {}
  void Close() override;

 private:
  void FixHeader();

  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  const std::string path_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  PcmFormat format_;
  std::uint64_t data_bytes_ = 0;
  bool opened_ = false;
};

}  // namespace zolva
