#pragma once
// A fresh scratch directory for the running test, under ZOLVA_TEST_TMP.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zolva::testing {

// `area` keeps test programs apart (ctest may run them side by side).
inline std::filesystem::path TestScratchDir(const std::string& area) {
  const char* root = std::getenv("ZOLVA_TEST_TMP");
  const std::filesystem::path base = (root != nullptr && *root != '\0')
                                         ? std::filesystem::path(root)
                                         : std::filesystem::temp_directory_path() / "zolva-tests";
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';  // parameterised names
  }
  const std::filesystem::path dir = std::filesystem::absolute(base / area / name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace zolva::testing
