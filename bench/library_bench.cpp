// FileList set to a directory of 32,767 matching files, warm (the directory
// is in the file system's cache after the first pass).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "library/file_list.h"

namespace zolva {
namespace {

std::filesystem::path ManyFiles(int count) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("zolva-bench-files-" + std::to_string(count));
  const auto marker = dir.string() + ".complete";
  if (std::filesystem::exists(marker)) return dir;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Track %05d.mp3", i);
    std::ofstream(dir / name);
  }
  std::ofstream(marker) << "";
  return dir;
}

void BM_FileListSetPath(benchmark::State& state) {
  const auto dir = ManyFiles(static_cast<int>(state.range(0)));
  const Text path = FromFsPath(dir);
  FileList list;
  list.SetPath(path);  // warm the cache
  for (auto _ : state) {
    if (!list.SetPath(path)) state.SkipWithError("cannot list");
    benchmark::DoNotOptimize(list.ListCount());
  }
  state.counters["entries"] = list.ListCount();
}

BENCHMARK(BM_FileListSetPath)->Arg(32767)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zolva

BENCHMARK_MAIN();
