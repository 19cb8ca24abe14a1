#pragma once
// The real program binary, run to its end with its output captured, and the
// music library the build made for it (tests/app/CMakeLists.txt).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zolva::testing {

using nlohmann::json;

struct RunResult {
  int exit_code = -1;
  std::vector<json> events;
  std::string out;
  std::string err;
};

inline std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline RunResult RunProgram(const std::filesystem::path& dir,
                            const std::vector<std::string>& args) {
  std::string command = Quote(ZOLVA_PROGRAM);
  for (const std::string& a : args) command += " " + Quote(a);
  command +=
      " </dev/null >" + Quote((dir / "out").string()) + " 2>" + Quote((dir / "err").string());
  RunResult r;
  const int status = std::system(command.c_str());
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadAll(dir / "out");
  r.err = ReadAll(dir / "err");
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) r.events.push_back(json::parse(line, nullptr, /*allow_exceptions=*/false));
  }
  return r;
}

// Three MP3s with ID3v1 tags in a folder, an mp3.ini that points there, a
// one-track disc image, and beta.mp3 as the reference decoder hears it.
struct Library {
  std::filesystem::path dir;
  std::filesystem::path ini;
  std::filesystem::path cue;
  std::filesystem::path reference_wav;
};

inline Library GetLibrary() {
  const std::filesystem::path base = ZOLVA_APP_TEST_DATA;
  return {base / "music", base / "mp3.ini", base / "disc.cue", base / "beta.wav"};
}

// The "data" chunk of a RIFF WAV file, or nullopt when the file is not a
// whole, consistent WAV (sizes in the header that match the file).
inline std::optional<std::string> WavData(const std::filesystem::path& file) {
  const std::string bytes = ReadAll(file);
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0 ||
      u32(4) != bytes.size() - 8) {
    return std::nullopt;
  }
  for (std::size_t at = 12; at + 8 <= bytes.size(); at += 8 + u32(at + 4) + (u32(at + 4) & 1)) {
    if (bytes.compare(at, 4, "data") == 0) {
      if (at + 8 + u32(at + 4) != bytes.size()) return std::nullopt;
      return bytes.substr(at + 8);
    }
  }
  return std::nullopt;
}

}  // namespace zolva::testing
