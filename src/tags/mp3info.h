#pragma once
// The ID3 version 1 tag of one MP3 file (the last 128 bytes) and a player's
// playing time as minutes and seconds.
#include <string>
#include <string_view>
#include <utility>

#include "util/event_pump.h"
#include "util/result.h"
#include "util/text.h"

namespace zolva {

enum class TagField { kSongTitle, kArtist, kAlbumName, kYear, kComments };

inline constexpr std::size_t kTagBlockSize = 128;

// The tag block of a file with these bytes: its last 128 bytes, or 128
// spaces when it is shorter.
std::string TagBlockOf(std::string_view file_bytes);
// The same read from the file at `path`, opened read-only; 128 spaces when it
// cannot be opened or read, is not a regular file, or is shorter than 128 bytes.
std::string ReadTagBlock(const Text& path);
// The same, but failing with the reason when the file cannot be read.
Result<std::string> ReadTagBlockOrWhy(const Text& path);

// A field of a tag block, its spaces trimmed from both ends: "no tag" when the
// block does not begin with "TAG", "n/a" when the field is empty.
Text TagFieldOfBlock(std::string_view block, TagField field);

// Whole minutes (two digits at least), ":", two digits of seconds, from a
// length in seconds rounded half to even. Runs `pump`'s pending events once
// per minute counted. Lengths that are not numbers or below 0 count as 0.
Text FormatSongLength(double seconds, EventPump* pump = nullptr);

// The reader; every property reads the file anew and never fails.
class mp3info {
 public:
  Text Artist() const { return Field(TagField::kArtist); }
  // The player's Duration as minutes and seconds; pending events of `pump`
  // run once per minute counted. A failing Duration reaches the caller. Any
  // player that answers Duration() in seconds will do.
  template <typename Player>
  Text SongLength(Player& player, EventPump* pump = nullptr) const {
    return FormatSongLength(player.Duration(), pump);
  }
  void SetFilePath(Text path) { file_path_ = std::move(path); }
  Text FilePath() const { return file_path_; }
  Text Comments() const { return Field(TagField::kComments); }
  Text Year() const { return Field(TagField::kYear); }
  Text AlbumName() const { return Field(TagField::kAlbumName); }
  Text SongTitle() const { return Field(TagField::kSongTitle); }

 private:
  Text Field(TagField field) const { return TagFieldOfBlock(ReadTagBlock(file_path_), field); }

  Text file_path_;
};

}  // namespace zolva
