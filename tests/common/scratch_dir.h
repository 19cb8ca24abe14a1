#pragma once
// Scratch directories for the tests, all under ZOLVA_TEST_TMP (ctest sets it
// to the build tree's testtmp). Without it a test program stops at the first
// scratch directory it asks for: a guessed place would end up in the working
// directory or the source tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zolva::testing {

inline std::filesystem::path ScratchRoot() {
  const char* root = std::getenv("ZOLVA_TEST_TMP");
  if (root == nullptr || *root == '\0') {
    std::fprintf(stderr,
                 "ZOLVA_TEST_TMP is not set: run the tests with ctest, or set it to a scratch "
                 "directory of your own.\n");
    std::fflush(stderr);
    std::abort();
  }
  return std::filesystem::absolute(root);
}

// An empty directory `relative` under the root, made afresh on each call.
inline std::filesystem::path FreshScratchDir(const std::filesystem::path& relative) {
  const std::filesystem::path dir = ScratchRoot() / relative;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// An empty directory for the running test: root/area/Suite.Test[/part]. `area`
// keeps test programs apart (ctest may run them side by side); `part` keeps
// several directories of one test apart, each emptied only when asked for.
inline std::filesystem::path TestScratchDir(const std::string& area, const std::string& part = "") {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (info == nullptr) {
    std::fprintf(stderr, "TestScratchDir(\"%s\") was called outside a test.\n", area.c_str());
    std::fflush(stderr);
    std::abort();
  }
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';  // parameterised names
  }
  std::filesystem::path relative = std::filesystem::path(area) / name;
  if (!part.empty()) relative /= part;
  return FreshScratchDir(relative);
}

}  // namespace zolva::testing
