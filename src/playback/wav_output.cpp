#include "playback/wav_output.h"

#include <array>
#include <bit>
#include <filesystem>
#include <system_error>
#include <vector>

namespace zolva {
namespace {

void Put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void Put16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

// A RIFF chunk size is 32 bits; past that the header says the most it can.
std::uint32_t Clamp32(std::uint64_t v) { return v > 0xFFFFFFF0u ? 0xFFFFFFF0u : std::uint32_t(v); }

}  // namespace

bool WavOutput::Open(PcmFormat format) {
  if (format.rate <= 0 || format.channels <= 0) return false;
  if (file_ && format == format_) return true;
  Close();
  file_.reset(std::fopen(path_.c_str(), "wb"));
  if (!file_) return false;
  format_ = format;
  data_bytes_ = 0;
  opened_ = true;
  FixHeader();
  return !std::ferror(file_.get());
}

bool WavOutput::Write(const std::int16_t* samples, std::size_t frames) {
  if (!file_) return false;
  const std::size_t count = frames * static_cast<std::size_t>(format_.channels);
  std::size_t written;
  if constexpr (std::endian::native == std::endian::little) {
    written = std::fwrite(samples, sizeof(std::int16_t), count, file_.get());
  } else {
    std::vector<unsigned char> bytes(count * 2);
    for (std::size_t i = 0; i < count; ++i) Put16(&bytes[2 * i], std::uint16_t(samples[i]));
    written = std::fwrite(bytes.data(), 2, count, file_.get());
  }
  data_bytes_ += written * 2;
  // The header follows every block: a run that ends in any way (a signal, a
  // crash) leaves a file that says what it holds.
  FixHeader();
  return written == count && !std::ferror(file_.get());
}

void WavOutput::Close() {
  if (!file_) {
    // Nothing was played: the file is still written, empty, unless another
    // output of the run (the other player's) wrote it.
    std::error_code error;
    if (opened_ || std::filesystem::exists(path_, error)) return;
    file_.reset(std::fopen(path_.c_str(), "wb"));
    if (!file_) return;
    format_ = PcmFormat{44100, 2};
    data_bytes_ = 0;
  }
  FixHeader();
  file_.reset();
}

void WavOutput::FixHeader() {
  std::array<unsigned char, 44> h{};
  const std::uint16_t channels = static_cast<std::uint16_t>(format_.channels);
  const std::uint32_t rate = static_cast<std::uint32_t>(format_.rate);
  std::copy_n("RIFF", 4, h.begin());
  Put32(&h[4], Clamp32(36 + data_bytes_));
  std::copy_n("WAVEfmt ", 8, h.begin() + 8);
  Put32(&h[16], 16);
  Put16(&h[20], 1);  // PCM
  Put16(&h[22], channels);
  Put32(&h[24], rate);
  Put32(&h[28], rate * channels * 2);
  Put16(&h[32], static_cast<std::uint16_t>(channels * 2));
  Put16(&h[34], 16);
  std::copy_n("data", 4, h.begin() + 36);
  Put32(&h[40], Clamp32(data_bytes_));
  std::FILE* file = file_.get();
  std::fseek(file, 0, SEEK_SET);
  std::fwrite(h.data(), 1, h.size(), file);
  std::fseek(file, 0, SEEK_END);
  std::fflush(file);
}

}  // namespace zolva
