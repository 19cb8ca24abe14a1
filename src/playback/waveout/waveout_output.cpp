#include "playback/waveout/waveout_output.h"

// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <array>
#include <cstring>
#include <vector>

#include "util/win32/unique_handle.h"

namespace zolva {
namespace {

// Three blocks of one engine chunk (75 ms) each: about 225 ms queued.
constexpr std::size_t kBlocks = 3;

class WaveOutOutput final : public AudioOutput {
 public:
  WaveOutOutput() = default;
  WaveOutOutput(const WaveOutOutput&) = delete;
  WaveOutOutput& operator=(const WaveOutOutput&) = delete;
  ~WaveOutOutput() override { Close(); }

  bool Open(PcmFormat format) override {
    if (device_ && format == format_) return true;
    Close();
    event_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!event_) return false;
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = WORD(format.channels);
    wfx.nSamplesPerSec = DWORD(format.rate);
    wfx.wBitsPerSample = 16;
    wfx.nBlockAlign = WORD(2 * format.channels);
    wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
    if (waveOutOpen(device_.Receive(), WAVE_MAPPER, &wfx, reinterpret_cast<DWORD_PTR>(event_.get()),
                    0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
      device_.Release();  // not opened: what the call left there is no device
      Close();
      return false;
    }
    format_ = format;
    next_ = 0;
    return true;
  }

  bool Write(const std::int16_t* samples, std::size_t frames) override {
    if (!device_) return false;
    Block& b = blocks_[next_];
    // Wait for the block to come back from the device.
    while (b.queued && !(b.header.dwFlags & WHDR_DONE)) {
      if (WaitForSingleObject(event_.get(), 2000) == WAIT_TIMEOUT &&
          !(b.header.dwFlags & WHDR_DONE)) {
        return false;  // the device has stalled
      }
    }
    Release(b);
    const std::size_t bytes = frames * format_.channels * sizeof(std::int16_t);
    b.data.assign(reinterpret_cast<const char*>(samples),
                  reinterpret_cast<const char*>(samples) + bytes);
    b.header = WAVEHDR{};
    b.header.lpData = b.data.data();
    b.header.dwBufferLength = DWORD(bytes);
    if (waveOutPrepareHeader(device_.get(), &b.header, sizeof(b.header)) != MMSYSERR_NOERROR) {
      return false;
    }
    b.prepared = true;
    if (waveOutWrite(device_.get(), &b.header, sizeof(b.header)) != MMSYSERR_NOERROR) return false;
    b.queued = true;
    next_ = (next_ + 1) % kBlocks;
    return true;
  }

  void Pause() override {
    if (device_) waveOutPause(device_.get());
  }
  void Resume() override {
    if (device_) waveOutRestart(device_.get());
  }
  void Flush() override {
    if (!device_) return;
    waveOutReset(device_.get());  // hands every block back, marked done
    for (Block& b : blocks_) Release(b);
  }

  void Close() override {
    if (device_) {
      // The device is closed only once it has every block back.
      waveOutReset(device_.get());
      for (Block& b : blocks_) Release(b);
      device_.Reset();
    }
    event_.Reset();
    format_ = {};
  }

 private:
  struct Block {
    WAVEHDR header{};
    std::vector<char> data;
    bool prepared = false;
    bool queued = false;
  };

  void Release(Block& b) {
    if (b.prepared) waveOutUnprepareHeader(device_.get(), &b.header, sizeof(b.header));
    b.prepared = false;
    b.queued = false;
  }

  UniqueWaveOut device_;
  UniqueWinHandle event_;  // set as the device hands a block back
  PcmFormat format_;
  std::array<Block, kBlocks> blocks_;
  std::size_t next_ = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeWaveOutOutput() { return std::make_unique<WaveOutOutput>(); }

}  // namespace zolva
