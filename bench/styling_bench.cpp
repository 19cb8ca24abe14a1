// The fade grows linearly with the text: 1,000 against 10,000 characters.
#include <benchmark/benchmark.h>

#include "styling/fade.h"

namespace zolva {
namespace {

// Takes the place of a chat room, so sending costs next to nothing. Passing the data pointer to
// DoNotOptimize stops the compiler from discarding the finished text as unused.
class NullSender final : public ChatSender {
 public:
  void ChatSend(const Text& text) override { benchmark::DoNotOptimize(text.data()); }
};

// Cycles through a to z: a length of 28 gives the alphabet followed by "ab".
Text Announcement(std::size_t length) {
  Text text;
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char16_t>(u'a' + i % 26);
  return text;
}

void BM_FadeMarkup(benchmark::State& state) {
  const Text text = Announcement(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(FadeMarkup(text));
  // The length is the N against which the linear fit requested at registration is made.
  state.SetComplexityN(state.range(0));
}

void BM_FadeSend(benchmark::State& state) {
  const Text text = Announcement(static_cast<std::size_t>(state.range(0)));
  NullSender sender;
  for (auto _ : state) FadeSend(text, sender);
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_FadeMarkup)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);
BENCHMARK(BM_FadeSend)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);

}  // namespace
}  // namespace zolva

BENCHMARK_MAIN();
