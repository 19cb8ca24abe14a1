#pragma once
// Writes the audio to a RIFF WAV file (16-bit PCM) as it comes, for tests and
// for "--audio wav:FILE" (the players pace it by the program's clock). The
// header's sizes are fixed up after every block; a run that played nothing
// still leaves an empty file.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "playback/audio_output.h"

namespace zolva {

// One WAV file that several outputs write (the MP3 player's and the CD
// player's), as one sound device hears them: what they play one after the
// other follows in the file, what they play at once is mixed. The file keeps
// the format of the first audio it gets; audio in another format is made
// into it (its channels mixed down or repeated, its rate changed by linear
// interpolation), so the whole session is one file. Thread-safe.
class WavFile {
 public:
  explicit WavFile(std::string path) : path_(std::move(path)) {}
  ~WavFile() { Finish(); }
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;

  // The file's format, fixed by the first call (the file is made then).
  // Nullopt when the file cannot be made or the format is none.
  std::optional<PcmFormat> Begin(PcmFormat format);
  // Adds `frames` frames in the file's format at frame `*at`, mixed with what
  // is there; nullopt means at the end. `*at` is left after them.
  bool Put(std::optional<std::uint64_t>& at, const std::int16_t* samples, std::size_t frames);

  // Each output that writes here joins once and leaves once (on Close): the
  // last one to leave closes the file, and makes it, empty, when nothing
  // played.
  void Join();
  void Leave();

 private:
  void FinishLocked();
  void Finish();
  bool ReopenLocked();
  void FixHeaderLocked();

  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  std::mutex mutex_;
  const std::string path_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::optional<PcmFormat> format_;
  std::uint64_t frames_ = 0;
  int voices_ = 0;
  std::vector<std::int16_t> mix_;  // what is already at the place written
};

class WavOutput final : public AudioOutput {
 public:
  // A file of its own at `path`.
  explicit WavOutput(std::string path) : WavOutput(std::make_shared<WavFile>(std::move(path))) {}
  // One voice of a file that other outputs write too.
  explicit WavOutput(std::shared_ptr<WavFile> file) : file_(std::move(file)) { file_->Join(); }
  ~WavOutput() override { Close(); }
  WavOutput(const WavOutput&) = delete;
  WavOutput& operator=(const WavOutput&) = delete;

  bool Open(PcmFormat format) override;
  bool Write(const std::int16_t* samples, std::size_t frames) override;
  // A pause or a stop ends this voice's run: what it plays next goes after
  // all that is in the file by then.
  void Pause() override { at_.reset(); }
  void Resume() override {}
  void Flush() override {}
  void Close() override;

 private:
  const std::shared_ptr<WavFile> file_;
  bool closed_ = false;
  PcmFormat format_;                 // what the player sends
  PcmFormat target_;                 // what the file holds
  std::optional<std::uint64_t> at_;  // where the next frame goes; nullopt: the end

  // The rate change: where the next frame falls, in frames of the player's
  // block (from -1, the last frame of the block before, kept in `last_`).
  double step_ = 1;
  double phase_ = 0;
  std::vector<double> last_;
  std::vector<double> frame_;
  std::vector<std::int16_t> converted_;
};

}  // namespace zolva
