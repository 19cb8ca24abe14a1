#include "playback/mpg123/mpg123_decoder.h"

#include <mpg123.h>

#include <mutex>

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

class Mpg123Decoder final : public Decoder {
 public:
  Mpg123Decoder(Handle handle, PcmFormat format, double length)
      : handle_(std::move(handle)), format_(format), length_(length) {}

  PcmFormat Format() const override { return format_; }
  double Length() const override { return length_; }

  long Read(std::int16_t* out, std::size_t max_frames) override {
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
  Handle handle_;
  PcmFormat format_;
  double length_;
};

}  // namespace

std::unique_ptr<Decoder> OpenMpg123Decoder(const Text& path) {
  InitOnce();
  int err = MPG123_OK;
  Handle h(mpg123_new(nullptr, &err));
  if (!h) return nullptr;
  mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  // A file that is not MPEG audio should fail here, not decode as noise after
  // a long hunt for something that looks like a frame.
  mpg123_param(h.get(), MPG123_RESYNC_LIMIT, 2048, 0);

  // Offer only 16-bit output so the stream's own rate and channels decide.
  mpg123_format_none(h.get());
  const long* rates = nullptr;
  std::size_t rate_count = 0;
  mpg123_rates(&rates, &rate_count);
  for (std::size_t i = 0; i < rate_count; ++i) {
    mpg123_format(h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  }

  if (mpg123_open(h.get(), ToUtf8(path).c_str()) != MPG123_OK) return nullptr;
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

  // Scanning reads every frame header, which makes the length exact also for
  // files without a header that states it.
  if (mpg123_scan(h.get()) != MPG123_OK) return nullptr;
  const off_t samples = mpg123_length(h.get());
  if (samples <= 0) return nullptr;
  if (mpg123_seek(h.get(), 0, SEEK_SET) < 0) return nullptr;

  return std::make_unique<Mpg123Decoder>(std::move(h), PcmFormat{int(rate), channels},
                                         static_cast<double>(samples) / rate);
}

}  // namespace zolva
