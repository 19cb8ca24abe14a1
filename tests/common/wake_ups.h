#pragma once
// Counting a process's wake-ups, for the tests that a program idle sleeps.
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zolva::testing {

// The context switches of all the threads of `pid` so far: each wake-up of
// a thread counts one.
inline long ContextSwitches(pid_t pid) {
  long total = 0;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos && line.find("ctxt_switches") != std::string::npos) {
        total += std::atol(line.c_str() + colon + 1);
      }
    }
  }
  return total;
}

}  // namespace zolva::testing
