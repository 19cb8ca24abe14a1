// The player's figures: decoding speed (beside the mpg123 tool on the same
// file), CPU while playing in real time, and OpenFile to first audio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "playback/mpg123/mpg123_decoder.h"
#include "playback/player_engine.h"
#include "playback/silent_output.h"

namespace zolva {
namespace {

constexpr double kSeconds = 60;

// A minute of two-tone stereo with noise, 128 kbit/s, made once.
const std::string& Mp3() {
  static const std::string path = [] {
    const char* tmp = std::getenv("ZOLVA_TEST_TMP");
    const std::string dir =
        std::string(tmp ? tmp : "/tmp") + "/playback-bench-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string wav = dir + "/music.wav", mp3 = dir + "/music.mp3";
    const std::string make = "sox -q -n -r 44100 -c 2 -b 16 " + wav + " synth " +
                             std::to_string(int(kSeconds)) +
                             " sine 220 sine 330 pinknoise remix 1,3 2,3 vol 0.3 && lame "
                             "--quiet -b 128 " +
                             wav + " " + mp3;
    if (std::system(make.c_str()) != 0) std::abort();
    return mp3;
  }();
  return path;
}

void BM_DecodeMpg123(benchmark::State& state) {
  const std::string& mp3 = Mp3();  // made before the clock starts
  std::vector<std::int16_t> buffer(4096 * 2);
  double audio = 0;
  for (auto _ : state) {
    auto decoder = OpenMpg123Decoder(FromUtf8(mp3));
    long frames = 0;
    for (long n; (n = decoder->Read(buffer.data(), 4096)) > 0;) frames += n;
    benchmark::DoNotOptimize(frames);
    audio += double(frames) / decoder->Format().rate;
  }
  state.counters["x_realtime"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeMpg123)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file through the Debian tool, decoding without output.
void BM_DecodeMpg123Tool(benchmark::State& state) {
  const std::string command = "mpg123 -q -t " + Mp3();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("mpg123 failed");
  }
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeMpg123Tool)->Unit(benchmark::kMillisecond)->UseRealTime();

// Plays through the silent output, which keeps real time like a device, and
// reports the process's CPU time as a share of one core.
void BM_PlayRealTimeCpu(benchmark::State& state) {
  const auto wall = std::chrono::seconds(5);
  double cpu_share = 0;
  for (auto _ : state) {
    PlayerEngine engine(OpenMpg123Decoder, std::make_unique<SilentOutput>());
    engine.SetVolume(-1250);  // the gain stage costs its share too
    engine.OpenFile(FromUtf8(Mp3()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // past the start-up
    const std::clock_t cpu0 = std::clock();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(wall);
    const double cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    const double real =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu_share = 100 * cpu / real;
  }
  state.counters["cpu_percent_of_core"] = cpu_share;
}
BENCHMARK(BM_PlayRealTimeCpu)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Notes when the first audio arrives.
class FirstWrite final : public AudioOutput {
 public:
  bool Open(PcmFormat) override { return true; }
  bool Write(const std::int16_t*, std::size_t) override {
    std::lock_guard l(mu);
    if (!at) at = std::chrono::steady_clock::now();
    cv.notify_all();
    return true;
  }
  void Pause() override {}
  void Resume() override {}
  void Flush() override {}
  void Close() override {}
  std::mutex mu;
  std::condition_variable cv;
  std::optional<std::chrono::steady_clock::time_point> at;
};

void BM_OpenFileToFirstAudio(benchmark::State& state) {
  for (auto _ : state) {
    auto output = std::make_unique<FirstWrite>();
    FirstWrite* first = output.get();
    PlayerEngine engine(OpenMpg123Decoder, std::move(output));
    const auto t0 = std::chrono::steady_clock::now();
    engine.OpenFile(FromUtf8(Mp3()));
    std::unique_lock l(first->mu);
    first->cv.wait(l, [&] { return first->at.has_value(); });
    state.SetIterationTime(std::chrono::duration<double>(*first->at - t0).count());
  }
}
BENCHMARK(BM_OpenFileToFirstAudio)->Unit(benchmark::kMillisecond)->UseManualTime();

// A 200 MB MP3 without an Info header (so only a full scan knows its exact
// length): a headerless minute of music repeated, made once.
const std::string& LargeMp3() {
  static const std::string path = [] {
    const std::string dir = std::filesystem::path(Mp3()).parent_path().string();
    const std::string unit = dir + "/unit.mp3", large = dir + "/large.mp3";
    const std::string make = "lame --quiet -t -b 128 " + dir + "/music.wav " + unit +
                             " && while [ $(stat -c %s " + large + " 2>/dev/null || echo 0) -lt " +
                             std::to_string(200 << 20) + " ]; do cat " + unit + " >> " + large +
                             "; done";
    if (std::system(make.c_str()) != 0) std::abort();
    return large;
  }();
  return path;
}

// OpenFile of the 200 MB file: how long the call takes (the room waits for
// it) and how long until the first audio reaches the output.
void BM_OpenLargeFile(benchmark::State& state) {
  const Text path = FromUtf8(LargeMp3());
  double open_ms = 0, first_audio_ms = 0;
  for (auto _ : state) {
    auto output = std::make_unique<FirstWrite>();
    FirstWrite* first = output.get();
    PlayerEngine engine(OpenMpg123Decoder, std::move(output));
    const auto t0 = std::chrono::steady_clock::now();
    if (!engine.OpenFile(path)) state.SkipWithError("cannot open");
    const auto t1 = std::chrono::steady_clock::now();
    std::unique_lock l(first->mu);
    first->cv.wait(l, [&] { return first->at.has_value(); });
    const double open = std::chrono::duration<double, std::milli>(t1 - t0).count();
    open_ms += open;
    first_audio_ms += std::chrono::duration<double, std::milli>(*first->at - t0).count();
    state.SetIterationTime(open / 1000);
  }
  state.counters["open_ms"] = benchmark::Counter(open_ms, benchmark::Counter::kAvgIterations);
  state.counters["first_audio_ms"] =
      benchmark::Counter(first_audio_ms, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenLargeFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
}  // namespace zolva

BENCHMARK_MAIN();
