#pragma once
// Our own reader of the cue sheets that stand in for a disc. The CD library
// trusts its input (a first track numbered 90 or more reads out of bounds),
// so an image reaches it only once this reader has found it sound:
//
//   FILE "name" BINARY|MOTOROLA      one data file, beside the sheet
//   TRACK nn AUDIO|MODE1/2048|...     numbered 1, 2, 3 ... without gaps, at most 99
//   INDEX mm ss:ff  (mm:ss:ff)        01 in every track, never going back
//
// REM, CATALOG, TITLE, PERFORMER, SONGWRITER, FLAGS, ISRC, CDTEXTFILE,
// PREGAP and POSTGAP lines are allowed and not looked at; anything else is
// refused.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zolva {

struct CueIndex {
  int number;
  std::int64_t sector;  // from the start of the data file
};

struct CueTrack {
  int number;
  bool audio;
  int sector_bytes;  // bytes per sector in the data file
  std::vector<CueIndex> indexes;
};

struct CueSheet {
  std::string data_file;  // as the sheet names it
  std::vector<CueTrack> tracks;
};

// Reads the sheet's text (a UTF-8 byte-order mark and CR line ends allowed).
// Fails with what is wrong, and on which line.
Result<CueSheet> ParseCueSheet(std::string_view text);

// The bytes of the data file the sheet's indexes reach: each index's sector
// must lie whole inside the file.
std::uint64_t CueBytesNeeded(const CueSheet& sheet);

// Checks the image whose sheet is `cue`: a readable regular file that parses,
// and a data file beside it, regular, large enough for every index. Fails
// with the reason when it is not usable.
Result<void> CheckCueImage(const std::filesystem::path& cue);

}  // namespace zolva
