/*
 * Turns blocks of 16-bit PCM into one WAV file that several outputs can share. An output's Open
 * settles or looks up the file's format; Write then converts each block to it and passes it to
 * WavFile::Put along with the output's own position `at_`. The file handle, format and frame count
 * sit behind the WavFile's mutex, while the conversion state belongs to one output and has no
 * lock. Write needs a successful Open first, and Close ends both for good.
 */
#include "playback/wav_output.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "util/regular_file.h"

namespace zolva {
namespace {

// Shifting instead of copying memory gives little-endian order on any CPU: 44100 (0xAC44) becomes
// 44 AC 00 00.
void Put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void Put16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

// A RIFF chunk size is 32 bits; past that the header says the most it can.
std::uint32_t Clamp32(std::uint64_t v) { return v > 0xFFFFFFF0u ? 0xFFFFFFF0u : std::uint32_t(v); }

constexpr std::uint64_t kHeaderBytes = 44;

// Clamps before the cast, since 32768 would otherwise wrap to -32768.
std::int16_t Saturate(double v) {
  return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768l, 32767l));
}

}  // namespace

std::optional<PcmFormat> WavFile::Begin(PcmFormat format) {
  if (format.rate <= 0 || format.channels <= 0) return std::nullopt;
  const std::lock_guard lock(mutex_);
  if (format_) {
    if (!file_ && !ReopenLocked()) return std::nullopt;
    return format_;
  }
  // Opened for reading too, because Put reads back what it mixes with. This mode empties an
  // existing file, so it is used only while no format is set.
  file_.reset(std::fopen(path_.c_str(), "w+b"));
  if (!file_) return std::nullopt;
  format_ = format;
  frames_ = 0;
  FixHeaderLocked();
  if (std::ferror(file_.get())) return std::nullopt;
  return format_;
}

// Opens without truncating, so a voice that plays after the last one left adds to the finished
// file. The caller holds `mutex_`.
bool WavFile::ReopenLocked() {
  file_.reset(std::fopen(path_.c_str(), "r+b"));
  return file_ != nullptr;
}

bool WavFile::Put(std::optional<std::uint64_t>& at, const std::int16_t* samples,
                  std::size_t frames) {
  const std::lock_guard lock(mutex_);
  if (!format_ || (!file_ && !ReopenLocked())) return false;
  std::FILE* file = file_.get();
  const std::size_t channels = static_cast<std::size_t>(format_->channels);
  const std::size_t count = frames * channels;
  // Capped at the end of the file, so a block never leaves a gap.
  const std::uint64_t start = std::min(at.value_or(frames_), frames_);
  const std::uint64_t offset = kHeaderBytes + start * channels * 2;
  // With 1000 frames in the file, 300 new ones at 900 overlap by 100: those are mixed, the other
  // 200 are appended, and `frames_` becomes 1200.
  const std::size_t overlap =
      static_cast<std::size_t>(std::min<std::uint64_t>(frames, frames_ - start));
  // Little-endian bytes, with what another output already put there added.
  std::vector<unsigned char> bytes(count * 2);
  std::vector<unsigned char> there(overlap * channels * 2);
  if (overlap > 0 && (!SeekFile(file, offset) ||
                      std::fread(there.data(), 1, there.size(), file) != there.size())) {
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    int v = samples[i];
    if (2 * i < there.size()) {
      // The cast brings the sign back: bytes FF FF are 65535 as an int, but -1 as a sample.
      v += static_cast<std::int16_t>(there[2 * i] | (there[2 * i + 1] << 8));
      v = std::clamp(v, -32768, 32767);
    }
    Put16(&bytes[2 * i], static_cast<std::uint16_t>(v));
  }
  // The read moved the position, and C requires a seek between reading and writing the same
  // stream.
  if (!SeekFile(file, offset)) return false;
  const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
  // Counts only whole frames that were written; a block inside the file leaves the length alone.
  frames_ = std::max<std::uint64_t>(frames_, start + written / (2 * channels));
  at = start + frames;
  // The header follows every block: a run that ends in any way (a signal, a
  // crash) leaves a file that says what it holds.
  FixHeaderLocked();
  return written == bytes.size() && !std::ferror(file);
}

void WavFile::Join() {
  const std::lock_guard lock(mutex_);
  ++voices_;
}

void WavFile::Leave() {
  const std::lock_guard lock(mutex_);
  if (--voices_ <= 0) FinishLocked();
}

void WavFile::Finish() {
  const std::lock_guard lock(mutex_);
  FinishLocked();
}

// Harmless when repeated: after the first call `format_` is set and `file_` is null, so the
// destructor's call does not empty a finished file.
void WavFile::FinishLocked() {
  if (!format_) {
    // Nothing was played: the file is still written, empty.
    file_.reset(std::fopen(path_.c_str(), "wb"));
    if (!file_) return;
    // The header needs some format, and later audio is converted to this one.
    format_ = PcmFormat{44100, 2};
    frames_ = 0;
  }
  if (!file_) return;
  FixHeaderLocked();
  file_.reset();
}

void WavFile::FixHeaderLocked() {
  std::array<unsigned char, kHeaderBytes> h{};
  const std::uint16_t channels = static_cast<std::uint16_t>(format_->channels);
  const std::uint32_t rate = static_cast<std::uint32_t>(format_->rate);
  const std::uint64_t data_bytes = frames_ * channels * 2;
  std::copy_n("RIFF", 4, h.begin());
  // The size leaves out the first 8 bytes of the 44: 1000 stereo frames give 4000 data bytes and
  // 4036 here.
  Put32(&h[4], Clamp32(36 + data_bytes));
  std::copy_n("WAVEfmt ", 8, h.begin() + 8);
  Put32(&h[16], 16);
  Put16(&h[20], 1);  // PCM
  Put16(&h[22], channels);
  Put32(&h[24], rate);
  Put32(&h[28], rate * channels * 2);
  Put16(&h[32], static_cast<std::uint16_t>(channels * 2));
  Put16(&h[34], 16);
  std::copy_n("data", 4, h.begin() + 36);
  Put32(&h[40], Clamp32(data_bytes));
  std::FILE* file = file_.get();
  std::fseek(file, 0, SEEK_SET);
  std::fwrite(h.data(), 1, h.size(), file);
  std::fseek(file, 0, SEEK_END);
  std::fflush(file);
}

bool WavOutput::Open(PcmFormat format) {
  if (closed_) return false;
  const std::optional<PcmFormat> target = file_->Begin(format);
  if (!target) return false;
  // An unchanged format keeps `phase_` and `last_`, so the rate change carries on where it was.
  if (format != format_) {
    format_ = format;
    target_ = *target;
    step_ = static_cast<double>(format.rate) / target->rate;
    phase_ = 0;
    last_.clear();
  }
  at_.reset();  // a new stream: after what the file holds
  return true;
}

bool WavOutput::Write(const std::int16_t* samples, std::size_t frames) {
  if (closed_ || target_.rate == 0) return false;
  if (format_ == target_) return file_->Put(at_, samples, frames);
  const int in = format_.channels;
  const int out = target_.channels;
  // Frame i of the block in the file's channels; -1 is the block before's last.
  const auto get = [&](long i, int c) -> double {
    if (i < 0) return last_[static_cast<std::size_t>(c)];
    const std::int16_t* frame = samples + static_cast<std::size_t>(i) * in;
    if (out == 1) {
      double sum = 0;
      for (int k = 0; k < in; ++k) sum += frame[k];
      return sum / in;
    }
    // Mono input repeats its one channel; input channels beyond the file's are dropped.
    return frame[std::min(c, in - 1)];
  };
  converted_.clear();
  const long n = static_cast<long>(frames);
  if (format_.rate == target_.rate) {
    for (long i = 0; i < n; ++i) {
      for (int c = 0; c < out; ++c) converted_.push_back(Saturate(get(i, c)));
    }
  } else if (n > 0) {
    for (;;) {
      const long i = static_cast<long>(std::floor(phase_));
      // Interpolation needs frame i + 1, so the block's last frame waits for the next block.
      if (i + 1 > n - 1 || (i < 0 && last_.empty())) break;
      const double fraction = phase_ - static_cast<double>(i);
      for (int c = 0; c < out; ++c) {
        const double a = get(i, c);
        converted_.push_back(Saturate(a + (get(i + 1, c) - a) * fraction));
      }
      phase_ += step_;
    }
    // Moves the phase to the next block's numbering. From 22050 to 44100 Hz the step is 0.5: a
    // first block of 4 frames stops at phase 3, which becomes -1, the frame saved in `last_`.
    phase_ -= static_cast<double>(n);
    last_.resize(static_cast<std::size_t>(out));
    for (int c = 0; c < out; ++c) last_[static_cast<std::size_t>(c)] = get(n - 1, c);
  }
  if (converted_.empty()) return true;
  return file_->Put(at_, converted_.data(), converted_.size() / static_cast<std::size_t>(out));
}

void WavOutput::Close() {
  if (closed_) return;
  closed_ = true;
  file_->Leave();
}

}  // namespace zolva
