#include "playback/out123/out123_output.h"

#include <out123.h>

namespace zolva {
namespace {

// The desktop's sound server, else the hardware. Not "dummy" (it takes audio
// faster than real time) nor openal, which here "opens" without a device
// after seconds of probing and then never paces.
constexpr char kDrivers[] = "pulse,alsa,oss";

struct Out123Deleter {
  void operator()(out123_handle* h) const { out123_del(h); }
};

class Out123Output final : public AudioOutput {
 public:
  ~Out123Output() override { Close(); }

  bool Open(PcmFormat format) override {
    if (handle_ && format == format_) return true;
    Close();
    handle_.reset(out123_new());
    if (!handle_) return false;
    out123_param_int(handle_.get(), OUT123_FLAGS, OUT123_QUIET);
    // About a quarter second of device buffer: smooth, yet Pause is prompt.
    out123_param_float(handle_.get(), OUT123_DEVICEBUFFER, 0.25);
    if (out123_open(handle_.get(), kDrivers, nullptr) != OUT123_OK ||
        out123_start(handle_.get(), format.rate, format.channels, MPG123_ENC_SIGNED_16) !=
            OUT123_OK) {
      handle_.reset();
      return false;
    }
    format_ = format;
    return true;
  }

  bool Write(const std::int16_t* samples, std::size_t frames) override {
    if (!handle_) return false;
    const std::size_t bytes = frames * format_.channels * sizeof(std::int16_t);
    // out123_play blocks until the device has taken it all.
    return out123_play(handle_.get(), const_cast<std::int16_t*>(samples), bytes) == bytes;
  }

  void Pause() override {
    if (handle_) out123_pause(handle_.get());
  }
  void Resume() override {
    if (handle_) out123_continue(handle_.get());
  }
  void Flush() override {
    if (handle_) out123_drop(handle_.get());
  }
  void Close() override {
    if (!handle_) return;
    out123_drop(handle_.get());
    out123_close(handle_.get());
    handle_.reset();
    format_ = {};
  }

 private:
  std::unique_ptr<out123_handle, Out123Deleter> handle_;
  PcmFormat format_;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeOut123Output() { return std::make_unique<Out123Output>(); }

}  // namespace zolva
