#include "playback/acm/acm_decoder.h"

#include <windows.h>
// In this order: each builds on the types of the one before.
// clang-format off
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "playback/mpeg_audio.h"
#include "util/regular_file.h"

namespace zolva {
namespace {

// Larger than any Layer III frame (1441 bytes at 320 kbit/s, 32 kHz).
constexpr DWORD kSourceBytes = 4096;
// Nothing we play is larger; a bigger file is refused rather than read.
constexpr std::uint64_t kMaxFileBytes = 1ULL << 30;

std::vector<unsigned char> ReadWholeFile(const Text& path) {
  std::string bytes;
  std::string reason;
  if (!ReadRegularFile(std::filesystem::path(std::wstring(path.begin(), path.end())), bytes, reason,
                       kMaxFileBytes)) {
    return {};
  }
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// An open conversion stream with one prepared header; closed on destruction.
class AcmStream {
 public:
  static std::unique_ptr<AcmStream> Open(const MpegFrameHeader& format) {
    MPEGLAYER3WAVEFORMAT mp3{};
    mp3.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    mp3.wfx.nChannels = WORD(format.channels);
    mp3.wfx.nSamplesPerSec = DWORD(format.rate);
    mp3.wfx.nAvgBytesPerSec = DWORD(format.bitrate / 8);
    mp3.wfx.nBlockAlign = 1;
    mp3.wfx.wBitsPerSample = 0;
    mp3.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    mp3.wID = MPEGLAYER3_ID_MPEG;
    mp3.fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
    mp3.nBlockSize = WORD(format.size);
    mp3.nFramesPerBlock = 1;
    mp3.nCodecDelay = 1393;

    WAVEFORMATEX pcm{};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    pcm.nChannels = WORD(format.channels);
    pcm.nSamplesPerSec = DWORD(format.rate);
    pcm.wBitsPerSample = 16;
    pcm.nBlockAlign = WORD(2 * format.channels);
    pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;

    auto s = std::unique_ptr<AcmStream>(new AcmStream);
    if (acmStreamOpen(&s->stream_, nullptr, &mp3.wfx, &pcm, nullptr, 0, 0, 0) != 0) {
      s->stream_ = nullptr;
      return nullptr;
    }
    DWORD dst = 0;
    if (acmStreamSize(s->stream_, kSourceBytes, &dst, ACM_STREAMSIZEF_SOURCE) != 0) dst = 0;
    s->src_.resize(kSourceBytes);
    s->dst_.resize(std::max<DWORD>(dst, 4 * 1152 * 4));
    s->header_.cbStruct = sizeof(s->header_);
    s->header_.pbSrc = s->src_.data();
    s->header_.cbSrcLength = kSourceBytes;
    s->header_.pbDst = s->dst_.data();
    s->header_.cbDstLength = DWORD(s->dst_.size());
    if (acmStreamPrepareHeader(s->stream_, &s->header_, 0) != 0) return nullptr;
    s->prepared_ = true;
    return s;
  }

  AcmStream(const AcmStream&) = delete;
  AcmStream& operator=(const AcmStream&) = delete;
  ~AcmStream() {
    if (prepared_) {
      header_.cbSrcLength = kSourceBytes;  // as prepared, or unprepare refuses
      header_.cbDstLength = DWORD(dst_.size());
      acmStreamUnprepareHeader(stream_, &header_, 0);
    }
    if (stream_) acmStreamClose(stream_, 0);
  }

  // Converts one frame (or, with nothing, what the codec still holds) and
  // appends the PCM to `out`. False on a codec error.
  bool Convert(const unsigned char* frame, std::size_t size, bool first, bool last,
               std::vector<std::int16_t>& out) {
    std::memcpy(src_.data(), frame, size);
    header_.cbSrcLength = DWORD(size);
    header_.cbSrcLengthUsed = 0;
    header_.cbDstLengthUsed = 0;
    DWORD flags = ACM_STREAMCONVERTF_BLOCKALIGN;
    if (first) flags |= ACM_STREAMCONVERTF_START;
    if (last) flags = ACM_STREAMCONVERTF_END;
    if (acmStreamConvert(stream_, &header_, flags) != 0) return false;
    const std::size_t samples = header_.cbDstLengthUsed / 2;
    const auto* pcm = reinterpret_cast<const std::int16_t*>(dst_.data());
    out.insert(out.end(), pcm, pcm + samples);
    return true;
  }

 private:
  AcmStream() = default;
  HACMSTREAM stream_ = nullptr;
  ACMSTREAMHEADER header_{};
  bool prepared_ = false;
  std::vector<BYTE> src_, dst_;
};

class AcmDecoder final : public Decoder {
 public:
  AcmDecoder(std::vector<unsigned char> file, MpegAudioLayout layout,
             std::unique_ptr<AcmStream> stream)
      : file_(std::move(file)), layout_(std::move(layout)), stream_(std::move(stream)) {}

  PcmFormat Format() const override { return {layout_.first.rate, layout_.first.channels}; }
  double Length() const override { return double(layout_.samples) / layout_.first.rate; }

  long Read(std::int16_t* out, std::size_t max_frames) override {
    const int ch = layout_.first.channels;
    for (;;) {
      if (produced_ >= layout_.samples) return 0;
      // Drop the encoder's and the codec's delay at the start.
      const std::int64_t have = std::int64_t(pcm_.size() - pos_) / ch;
      if (to_skip_ > 0 && have > 0) {
        const std::int64_t n = std::min(have, to_skip_);
        pos_ += std::size_t(n * ch);
        to_skip_ -= n;
        continue;
      }
      if (have > 0) {
        const std::int64_t n =
            std::min({have, std::int64_t(max_frames), layout_.samples - produced_});
        std::copy_n(pcm_.begin() + std::ptrdiff_t(pos_), n * ch, out);
        pos_ += std::size_t(n * ch);
        produced_ += n;
        return long(n);
      }
      if (!Feed()) return produced_ > 0 && ended_ ? 0 : -1;
    }
  }

  bool Rewind() override {
    auto fresh = AcmStream::Open(layout_.first);
    if (!fresh) return false;
    stream_ = std::move(fresh);
    next_ = 0;
    ended_ = false;
    pcm_.clear();
    pos_ = 0;
    produced_ = 0;
    to_skip_ = layout_.skip;
    return true;
  }

 private:
  // Converts the next frame into pcm_; false when nothing more will come.
  bool Feed() {
    pcm_.erase(pcm_.begin(), pcm_.begin() + std::ptrdiff_t(pos_));
    pos_ = 0;
    if (ended_) return false;
    if (next_ == layout_.frames.size()) {
      ended_ = true;
      // Whatever the codec still holds back.
      const std::size_t before = pcm_.size();
      static const unsigned char kNothing[1] = {0};
      stream_->Convert(kNothing, 0, false, true, pcm_);
      return pcm_.size() > before;
    }
    const auto [offset, size] = layout_.frames[next_];
    const bool first = next_ == 0;
    ++next_;
    if (!stream_->Convert(&file_[offset], size, first, false, pcm_)) {
      ended_ = true;
      return false;
    }
    return true;
  }

  std::vector<unsigned char> file_;
  MpegAudioLayout layout_;
  std::unique_ptr<AcmStream> stream_;
  std::size_t next_ = 0;  // next frame to feed
  bool ended_ = false;
  std::vector<std::int16_t> pcm_;  // converted, not yet read from pos_
  std::size_t pos_ = 0;
  std::int64_t produced_ = 0;
  std::int64_t to_skip_ = layout_.skip;
};

}  // namespace

std::unique_ptr<Decoder> OpenAcmDecoder(const Text& path) {
  std::vector<unsigned char> file = ReadWholeFile(path);
  if (file.empty()) return nullptr;
  auto layout = ReadMpegAudioLayout(file);
  if (!layout) return nullptr;
  auto stream = AcmStream::Open(layout->first);
  if (!stream) return nullptr;
  return std::make_unique<AcmDecoder>(std::move(file), std::move(*layout), std::move(stream));
}

}  // namespace zolva
