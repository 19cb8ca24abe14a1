// What a wait costs: the process CPU time spent inside PauseFor(1.0) on the
// real clock. A spinning wait would cost a whole core (about 1,000 ms).
#include <benchmark/benchmark.h>

#include <ctime>

#include "util/event_loop.h"
#include "util/utilities.h"

namespace zolva {
namespace {

void PauseForOneSecond(benchmark::State& state, double timer_interval) {
  SteadyClock clock;
  EventLoop loop(clock);
  int fired = 0;
  if (timer_interval > 0) loop.AddTimer(timer_interval, [&] { ++fired; });
  double cpu_seconds = 0;
  for (auto _ : state) {
    const std::clock_t start = std::clock();  // CPU time of the whole process
    PauseFor(1.0, clock, loop);
    cpu_seconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  }
  state.counters["cpu_ms_per_pause"] =
      benchmark::Counter(cpu_seconds * 1000.0 / static_cast<double>(state.iterations()));
  state.counters["timer_events"] = fired;
}

void BM_PauseFor1s(benchmark::State& state) { PauseForOneSecond(state, 0); }
void BM_PauseFor1sWithTimerEvery100ms(benchmark::State& state) { PauseForOneSecond(state, 0.1); }

BENCHMARK(BM_PauseFor1s)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PauseFor1sWithTimerEvery100ms)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zolva

BENCHMARK_MAIN();
