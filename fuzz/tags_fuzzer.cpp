// The tag reader: from memory, from a file with the input's bytes, and the
// playing-time format from the input's first eight bytes.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "library/path_text.h"
#include "tags/mp3info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string block = zolva::TagBlockOf(bytes);
  if (block.size() != zolva::kTagBlockSize) std::abort();
  for (auto field :
       {zolva::TagField::kSongTitle, zolva::TagField::kArtist, zolva::TagField::kAlbumName,
        zolva::TagField::kYear, zolva::TagField::kComments}) {
    const zolva::Text text = zolva::TagFieldOfBlock(block, field);
    if (text.empty() || text.size() > 30) std::abort();
  }

  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("zolva-tags-fuzzer-" + std::to_string(::getpid()) + ".mp3");
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
  zolva::mp3info info;
  info.SetFilePath(zolva::FromFsPath(file));
  if (info.SongTitle() != zolva::TagFieldOfBlock(block, zolva::TagField::kSongTitle)) {
    std::abort();
  }

  if (size >= sizeof(double)) {
    double seconds;
    std::memcpy(&seconds, data, sizeof seconds);
    // Keep each run short: the count goes minute by minute.
    if (std::isfinite(seconds)) seconds = std::fmod(seconds, 1e5);
    if (zolva::FormatSongLength(seconds).find(u':') == zolva::Text::npos) std::abort();
  }
  return 0;
}
