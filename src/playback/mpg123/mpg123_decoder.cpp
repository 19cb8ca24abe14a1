#include "playback/mpg123/mpg123_decoder.h"

#include <mpg123.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "library/path_text.h"
#include "util/posix/regular_fd.h"
#include "util/posix/unique_fd.h"

namespace zolva {
namespace {

// The library wants one mpg123_init per process (a no-op since 1.27, but
// older ones need it before the first handle).
void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

struct HandleDeleter {
  void operator()(mpg123_handle* h) const {
    mpg123_close(h);
    mpg123_delete(h);
  }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

// A handle set up the same way for playing and for the length scan.
Handle NewHandle() {
  int err = MPG123_OK;
  Handle h(mpg123_new(nullptr, &err));
  if (!h) return nullptr;
  mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  // A file that is not MPEG audio should fail here, not decode as noise after
  // a long hunt for something that looks like a frame.
  mpg123_param(h.get(), MPG123_RESYNC_LIMIT, 2048, 0);
  return h;
}

// The file as the library reads it: through a buffer of its own, at an
// offset of its own, so that the player and the length scan share one
// descriptor (no second open of a name that may have changed), and a frame's
// header and body, asked for apart, cost no read each.
class BufferedSource {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  explicit BufferedSource(int fd) : fd_(fd), buffer_(kBufferSize) {}

  static ssize_t Read(void* self, void* out, std::size_t bytes) {
    return static_cast<BufferedSource*>(self)->ReadSome(static_cast<char*>(out), bytes);
  }
  static off_t Seek(void* self, off_t offset, int whence) {
    return static_cast<BufferedSource*>(self)->SeekTo(offset, whence);
  }

 private:
  ssize_t ReadSome(char* out, std::size_t bytes) {
    std::size_t done = 0;
    while (done < bytes) {
      if (offset_ >= start_ && offset_ < start_ + static_cast<off_t>(held_)) {
        const std::size_t at = static_cast<std::size_t>(offset_ - start_);
        const std::size_t n = std::min(bytes - done, held_ - at);
        std::memcpy(out + done, buffer_.data() + at, n);
        done += n;
        offset_ += static_cast<off_t>(n);
        continue;
      }
      const ssize_t n = ::pread(fd_, buffer_.data(), buffer_.size(), offset_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
      start_ = offset_;
      held_ = static_cast<std::size_t>(n);
      if (n == 0) break;  // the end of the file
    }
    return static_cast<ssize_t>(done);
  }

  off_t SeekTo(off_t offset, int whence) {
    off_t base = 0;
    if (whence == SEEK_CUR) {
      base = offset_;
    } else if (whence == SEEK_END) {
      struct stat st;
      if (::fstat(fd_, &st) != 0) return -1;
      base = st.st_size;
    } else if (whence != SEEK_SET) {
      return -1;
    }
    if (base + offset < 0) return -1;
    offset_ = base + offset;  // what the buffer holds stays good
    return offset_;
  }

  int fd_;
  std::vector<char> buffer_;
  off_t offset_ = 0;  // where the library reads next
  off_t start_ = 0;   // the file offset of the buffer's first byte
  std::size_t held_ = 0;
};

// Opens `source` on `h`.
bool OpenSource(mpg123_handle* h, BufferedSource& source) {
  return mpg123_replace_reader_handle(h, BufferedSource::Read, BufferedSource::Seek, nullptr) ==
             MPG123_OK &&
         mpg123_open_handle(h, &source) == MPG123_OK;
}

// Frames parsed per block decoded: the scan of a long file is spread over
// its playback instead of holding up the start.
constexpr int kScanFramesPerRead = 256;

class Mpg123Decoder final : public Decoder {
 public:
  Mpg123Decoder(UniqueFd fd, std::unique_ptr<BufferedSource> source, Handle handle,
                PcmFormat format, off_t estimate)
      : fd_(std::move(fd)),
        source_(std::move(source)),
        handle_(std::move(handle)),
        format_(format),
        length_(static_cast<double>(estimate) / format.rate),
        scan_source_(fd_.get()) {}

  // A file with an encoder's Info tag states its exact length (the tag's
  // delay and padding taken off). Without one the exact length needs every
  // frame header of the file: for a long file that takes seconds, so the
  // frames are counted a few hundred at a time on the playback thread,
  // alongside the decoding; until then the length is the library's estimate.
  void StartLengthScan() {
    long delay = -1;
    double unused = 0;
    if (mpg123_getstate(handle_.get(), MPG123_ENC_DELAY, &delay, &unused) == MPG123_OK &&
        delay >= 0) {
      return;
    }
    Handle h = NewHandle();
    if (!h || !OpenSource(h.get(), scan_source_)) return;
    scanner_ = std::move(h);
  }

  PcmFormat Format() const override { return format_; }
  double Length() const override { return length_.load(); }

  long Read(std::int16_t* out, std::size_t max_frames) override {
    ScanSome();
    const std::size_t bytes_wanted = max_frames * format_.channels * sizeof(std::int16_t);
    std::size_t done = 0;
    const int rc = mpg123_read(handle_.get(), out, bytes_wanted, &done);
    const long frames = static_cast<long>(done / (format_.channels * sizeof(std::int16_t)));
    if (frames > 0) return frames;
    if (rc == MPG123_DONE || rc == MPG123_OK) return 0;
    return -1;
  }

  bool Rewind() override { return mpg123_seek(handle_.get(), 0, SEEK_SET) >= 0; }

 private:
  void ScanSome() {
    if (!scanner_) return;
    for (int i = 0; i < kScanFramesPerRead; ++i) {
      const int rc = mpg123_framebyframe_next(scanner_.get());
      if (rc == MPG123_OK || rc == MPG123_NEW_FORMAT) {
        const int spf = mpg123_spf(scanner_.get());
        if (spf > 0) samples_ += spf;
        continue;
      }
      if (rc == MPG123_DONE && samples_ > 0) {
        length_ = static_cast<double>(samples_) / format_.rate;
      }
      scanner_.reset();
      return;
    }
  }

  UniqueFd fd_;  // first: closed after the handles (mpg123_close leaves it open)
  std::unique_ptr<BufferedSource> source_;  // the player's, read by handle_
  Handle handle_;
  const PcmFormat format_;
  std::atomic<double> length_;
  BufferedSource scan_source_;
  Handle scanner_;  // until the scan is done
  std::int64_t samples_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> OpenMpg123Decoder(const Text& path) {
  InitOnce();
  Handle h = NewHandle();
  if (!h) return nullptr;

  // Offer only 16-bit output so the stream's own rate and channels decide.
  mpg123_format_none(h.get());
  const long* rates = nullptr;
  std::size_t rate_count = 0;
  mpg123_rates(&rates, &rate_count);
  for (std::size_t i = 0; i < rate_count; ++i) {
    mpg123_format(h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  }

  // Opened by us so that only a regular file is read: a FIFO or device in
  // its place would block or never end.
  Result<UniqueFd> opened = OpenRegularFd(ToFsPath(path));
  if (!opened) return nullptr;
  UniqueFd fd = std::move(opened).value();
  auto source = std::make_unique<BufferedSource>(fd.get());
  if (!OpenSource(h.get(), *source)) return nullptr;
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_getformat(h.get(), &rate, &channels, &encoding) != MPG123_OK) return nullptr;
  if (encoding != MPG123_ENC_SIGNED_16 || rate <= 0 || channels < 1 || channels > 2) {
    return nullptr;
  }
  // Lock the format: a later frame must not switch it under the output.
  mpg123_format_none(h.get());
  mpg123_format(h.get(), rate, channels, MPG123_ENC_SIGNED_16);

  // The first frames must decode: a file that only looks like MPEG audio for
  // a header or two is refused here, not played as noise.
  std::int16_t probe[1152 * 2];
  std::size_t probed = 0;
  const int rc = mpg123_read(h.get(), probe, sizeof probe, &probed);
  if ((rc != MPG123_OK && rc != MPG123_DONE) || probed == 0) return nullptr;
  const off_t estimate = mpg123_length(h.get());
  if (estimate <= 0) return nullptr;
  if (mpg123_seek(h.get(), 0, SEEK_SET) < 0) return nullptr;

  auto decoder = std::make_unique<Mpg123Decoder>(std::move(fd), std::move(source), std::move(h),
                                                 PcmFormat{int(rate), channels}, estimate);
  decoder->StartLengthScan();
  return decoder;
}

}  // namespace zolva
