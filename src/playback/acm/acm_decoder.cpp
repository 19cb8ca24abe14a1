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
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "playback/mpeg_audio.h"
#include "util/win32/regular_handle.h"

namespace zolva {
namespace {

// Larger than any Layer III frame (1441 bytes at 320 kbit/s, 32 kHz).
constexpr DWORD kSourceBytes = 4096;
// Frame headers counted per block decoded: the length scan of a long file
// is spread over its playback instead of holding up the start.
constexpr int kScanFramesPerRead = 256;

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
    if (acmStreamOpen(s->stream_.Receive(), nullptr, &mp3.wfx, &pcm, nullptr, 0, 0, 0) != 0) {
      s->stream_.Release();  // not opened: what the call left there is no stream
      return nullptr;
    }
    DWORD dst = 0;
    if (acmStreamSize(s->stream_.get(), kSourceBytes, &dst, ACM_STREAMSIZEF_SOURCE) != 0) dst = 0;
    s->src_.resize(kSourceBytes);
    s->dst_.resize(std::max<DWORD>(dst, 4 * 1152 * 4));
    s->header_.cbStruct = sizeof(s->header_);
    s->header_.pbSrc = s->src_.data();
    s->header_.cbSrcLength = kSourceBytes;
    s->header_.pbDst = s->dst_.data();
    s->header_.cbDstLength = DWORD(s->dst_.size());
    if (acmStreamPrepareHeader(s->stream_.get(), &s->header_, 0) != 0) return nullptr;
    s->prepared_ = true;
    return s;
  }

  AcmStream(const AcmStream&) = delete;
  AcmStream& operator=(const AcmStream&) = delete;
  ~AcmStream() {
    if (prepared_) {
      header_.cbSrcLength = kSourceBytes;  // as prepared, or unprepare refuses
      header_.cbDstLength = DWORD(dst_.size());
      acmStreamUnprepareHeader(stream_.get(), &header_, 0);
    }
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
    if (acmStreamConvert(stream_.get(), &header_, flags) != 0) return false;
    const std::size_t samples = header_.cbDstLengthUsed / 2;
    const auto* pcm = reinterpret_cast<const std::int16_t*>(dst_.data());
    out.insert(out.end(), pcm, pcm + samples);
    return true;
  }

 private:
  AcmStream() = default;
  UniqueAcmStream stream_;  // closed after the destructor has unprepared the header
  ACMSTREAMHEADER header_{};
  bool prepared_ = false;
  std::vector<BYTE> src_, dst_;
};

// The file a decoder plays, open for its whole life and read where the
// frames are.
class PlayedFile {
 public:
  static std::unique_ptr<PlayedFile> Open(const Text& path) {
    Result<RegularFileHandle> opened =
        OpenRegularFileHandle(std::filesystem::path(std::wstring(path.begin(), path.end())));
    if (!opened) return nullptr;
    return std::unique_ptr<PlayedFile>(new PlayedFile(std::move(opened->handle), opened->size));
  }

  std::uint64_t size() const { return size_; }
  // A source for the frame readers; valid while this file is.
  MpegByteSource Source() const {
    return [h = handle_.get()](std::uint64_t offset, std::span<unsigned char> into) {
      return ReadFileAt(h, offset, into.data(), into.size());
    };
  }

 private:
  PlayedFile(UniqueWinHandle handle, std::uint64_t size)
      : handle_(std::move(handle)), size_(size) {}
  UniqueWinHandle handle_;
  std::uint64_t size_;
};

class AcmDecoder final : public Decoder {
 public:
  AcmDecoder(std::unique_ptr<PlayedFile> file, const MpegAudioStart& start,
             std::unique_ptr<AcmStream> stream)
      : file_(std::move(file)),
        start_(start),
        frames_(file_->Source(), start_),
        scanner_(std::in_place, file_->Source(), start_),
        stream_(std::move(stream)) {
    // Until the scan has counted the frames: the count the encoder header
    // states, else what the file's size gives at the first frame's size.
    const std::int64_t estimate =
        start_.header_frames > 0
            ? start_.header_frames
            : std::max<std::int64_t>(1,
                                     std::int64_t((start_.end - start_.begin) / start_.first.size));
    const MpegPlayLength length = PlayLengthOf(start_, estimate);
    skip_ = to_skip_ = length.skip;
    samples_ = length.samples;
    // A header's exact count is an end to stop at already; an estimate is not.
    limit_ = start_.header_frames > 0 && length.skip > 0 ? samples_ : -1;
  }

  PcmFormat Format() const override { return {start_.first.rate, start_.first.channels}; }
  double Length() const override { return double(samples_) / start_.first.rate; }

  long Read(std::int16_t* out, std::size_t max_frames) override {
    ScanSome();
    const int ch = start_.first.channels;
    for (;;) {
      if (limit_ >= 0 && produced_ >= limit_) return 0;
      // Drop the encoder's and the codec's delay at the start.
      const std::int64_t have = std::int64_t(pcm_.size() - pos_) / ch;
      if (to_skip_ > 0 && have > 0) {
        const std::int64_t n = std::min(have, to_skip_);
        pos_ += std::size_t(n * ch);
        to_skip_ -= n;
        continue;
      }
      if (have > 0) {
        std::int64_t n = std::min(have, std::int64_t(max_frames));
        if (limit_ >= 0) n = std::min(n, limit_ - produced_);
        std::copy_n(pcm_.begin() + std::ptrdiff_t(pos_), n * ch, out);
        pos_ += std::size_t(n * ch);
        produced_ += n;
        return long(n);
      }
      if (!Feed()) return produced_ > 0 && ended_ ? 0 : -1;
    }
  }

  bool Rewind() override {
    auto fresh = AcmStream::Open(start_.first);
    if (!fresh) return false;
    stream_ = std::move(fresh);
    frames_ = MpegFrameReader(file_->Source(), start_);
    first_ = true;
    ended_ = false;
    pcm_.clear();
    pos_ = 0;
    produced_ = 0;
    to_skip_ = skip_;
    return true;
  }

  // The first frames must decode: a file that only looks like MPEG audio
  // for a header or two is refused at the open, not played as noise.
  bool DecodesAtAll() {
    std::int16_t probe[1152 * 2];
    const long n = Read(probe, 1152);
    return n > 0 && Rewind();
  }

 private:
  // Counts a few hundred frames; at the end of the file the length is exact.
  void ScanSome() {
    if (!scanner_) return;
    for (int i = 0; i < kScanFramesPerRead; ++i) {
      if (scanner_->Next()) {
        ++scanned_;
        continue;
      }
      const MpegPlayLength length = PlayLengthOf(start_, scanned_);
      samples_ = limit_ = length.samples;
      scanner_.reset();
      return;
    }
  }

  // Converts the next frame into pcm_; false when nothing more will come.
  bool Feed() {
    pcm_.erase(pcm_.begin(), pcm_.begin() + std::ptrdiff_t(pos_));
    pos_ = 0;
    if (ended_) return false;
    const auto frame = frames_.Next();
    if (!frame) {
      ended_ = true;
      // Whatever the codec still holds back.
      const std::size_t before = pcm_.size();
      static const unsigned char kNothing[1] = {0};
      stream_->Convert(kNothing, 0, false, true, pcm_);
      return pcm_.size() > before;
    }
    const bool first = std::exchange(first_, false);
    if (!stream_->Convert(frame->data(), frame->size(), first, false, pcm_)) {
      ended_ = true;
      return false;
    }
    return true;
  }

  std::unique_ptr<PlayedFile> file_;  // first: read by the frame readers
  const MpegAudioStart start_;
  MpegFrameReader frames_;                  // the frames being decoded
  std::optional<MpegFrameReader> scanner_;  // the length scan, until done
  std::int64_t scanned_ = 0;
  std::unique_ptr<AcmStream> stream_;
  bool first_ = true;  // the next frame fed starts the stream
  bool ended_ = false;
  std::vector<std::int16_t> pcm_;  // converted, not yet read from pos_
  std::size_t pos_ = 0;
  std::int64_t skip_ = 0, to_skip_ = 0;
  std::int64_t samples_ = 0;  // the length, estimated until the scan is done
  std::int64_t limit_ = -1;   // where Read stops; -1: where the frames do
  std::int64_t produced_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> OpenAcmDecoder(const Text& path) {
  auto file = PlayedFile::Open(path);
  if (!file) return nullptr;
  const auto start = FindMpegAudio(file->Source(), file->size());
  if (!start) return nullptr;
  auto stream = AcmStream::Open(start->first);
  if (!stream) return nullptr;
  auto decoder = std::make_unique<AcmDecoder>(std::move(file), *start, std::move(stream));
  if (!decoder->DecodesAtAll()) return nullptr;
  return decoder;
}

}  // namespace zolva
