// The cue-sheet reader: whatever it accepts must keep the promises the CD
// player relies on before the CD library sees the image.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "playback/cue_sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const zolva::Result<zolva::CueSheet> parsed = zolva::ParseCueSheet(text);
  if (!parsed) {
    // A refusal is a valid outcome, but it must say why.
    if (parsed.reason().empty()) std::abort();
    return 0;
  }
  const zolva::CueSheet& sheet = *parsed;
  if (sheet.data_file.empty() || sheet.tracks.empty() || sheet.tracks.size() > 99) std::abort();
  // The data file must be a bare name, with no directory part in either slash style.
  if (sheet.data_file.find_first_of("/\\") != std::string::npos) std::abort();
  // Carried across tracks, not reset for each, so sectors may never go backwards anywhere in the
  // sheet: 0, 150, 150 passes, 150 then 149 aborts. Starting at 0 also rules out negative sectors.
  std::int64_t last = 0;
  for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
    const zolva::CueTrack& t = sheet.tracks[i];
    // Track numbers run from 1 without gaps, so the track at position 0 must be number 1.
    if (t.number != static_cast<int>(i) + 1 || t.indexes.empty()) std::abort();
    bool has_01 = false;
    for (const zolva::CueIndex& index : t.indexes) {
      if (index.sector < last) std::abort();
      last = index.sector;
      has_01 = has_01 || index.number == 1;
    }
    if (!has_01) std::abort();
  }
  if (zolva::CueBytesNeeded(sheet) == 0) std::abort();
  return 0;
}
