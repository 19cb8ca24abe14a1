/*
 * Turns a cue sheet's text into tracks with their index sectors, refusing at the first fault it
 * meets, and checks that the data file reaches the last index. CheckCueImage drives it: it reads
 * the sheet, has ParseCueSheet check and store it, then weighs the data file's size against
 * CueBytesNeeded. That sum depends on the parser's rule that sectors never decrease through the
 * sheet. No state outlives a call.
 */
#include "playback/cue_sheet.h"

#include <algorithm>
#include <array>

#include "util/regular_file.h"

namespace zolva {
namespace {

// Sheets are a few kilobytes; a larger one is not a sheet.
constexpr std::uint64_t kMaxSheetBytes = 1 << 20;
constexpr int kMaxTracks = 99;
constexpr int kMaxLineReported = 1 << 30;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only `a` is folded to upper case, so `b` must be upper case already, as the literals and tables
// here are: "file" matches "FILE", but not with the arguments swapped.
bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == y; });
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits one line into words; a word in double quotes may hold blanks.
// False when a quote is not closed.
bool SplitWords(std::string_view line, std::vector<std::string_view>& words) {
  words.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '"') {
      const std::size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) return false;
      words.push_back(line.substr(i + 1, close - i - 1));
      // The closing quote ends the word even with no blank after it, so "a"b gives a and b; a
      // quote inside an unquoted word is an ordinary character.
      i = close + 1;
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    words.push_back(line.substr(i, end - i));
    i = end;
  }
  return true;
}

// A number of exactly `digits_min`..`digits_max` decimal digits.
std::optional<int> Number(std::string_view word, std::size_t digits_min, std::size_t digits_max) {
  // The upper limit also keeps `value` from overflowing: callers allow at most 3 digits, so 999.
  // Signs and blanks are refused.
  if (word.size() < digits_min || word.size() > digits_max) return std::nullopt;
  int value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// mm:ss:ff, 75 frames (sectors) a second.
std::optional<std::int64_t> Msf(std::string_view word) {
  // The length is tested first so that the subtractions cannot wrap below zero. Colons are sought
  // from the end because the minutes may have two or three digits.
  if (word.size() < 8 || word[word.size() - 3] != ':' || word[word.size() - 6] != ':') {
    return std::nullopt;
  }
  const auto mm = Number(word.substr(0, word.size() - 6), 2, 3);
  const auto ss = Number(word.substr(word.size() - 5, 2), 2, 2);
  const auto ff = Number(word.substr(word.size() - 2, 2), 2, 2);
  if (!mm || !ss || !ff || *ss > 59 || *ff > 74) return std::nullopt;
  // 01:02:03 gives (1 * 60 + 2) * 75 + 3 = 4653; the largest, 999:59:74, gives 4499999.
  return (std::int64_t{*mm} * 60 + *ss) * 75 + *ff;
}

struct Mode {
  std::string_view name;
  bool audio;
  int sector_bytes;
};
constexpr std::array<Mode, 8> kModes = {{
    {"AUDIO", true, 2352},
    {"CDG", false, 2448},
    {"MODE1/2048", false, 2048},
    {"MODE1/2352", false, 2352},
    {"MODE2/2336", false, 2336},
    {"MODE2/2352", false, 2352},
    {"CDI/2336", false, 2336},
    {"CDI/2352", false, 2352},
}};

// Just the first word is compared, but these lines still pass the NUL and quote checks, so a REM
// with an unclosed quoted word is refused.
constexpr std::array<std::string_view, 10> kIgnored = {
    "REM",   "CATALOG", "TITLE",      "PERFORMER", "SONGWRITER",
    "FLAGS", "ISRC",    "CDTEXTFILE", "PREGAP",    "POSTGAP"};

Failure<std::string> Refuse(std::string what, int line) {
  return Failure{"line " + std::to_string(std::min(line, kMaxLineReported)) + ": " +
                 std::move(what)};
}

}  // namespace

Result<CueSheet> ParseCueSheet(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  CueSheet sheet;
  bool have_file = false;
  std::int64_t last_sector = 0;
  std::vector<std::string_view> words;
  int line_number = 0;
  while (!text.empty()) {
    // CR and LF each end a line, so a CRLF pair leaves an empty line that is skipped below; with
    // no line end left, the rest of the text is the line.
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line_number < kMaxLineReported) ++line_number;
    if (line.find('\0') != std::string_view::npos) return Refuse("holds a NUL", line_number);
    if (!SplitWords(line, words)) return Refuse("a quote is not closed", line_number);
    if (words.empty()) continue;
    const std::string_view command = words[0];

    if (SameWord(command, "FILE")) {
      if (have_file) return Refuse("a second FILE (one data file only)", line_number);
      if (words.size() != 3) return Refuse("FILE needs a name and a type", line_number);
      if (!SameWord(words[2], "BINARY") && !SameWord(words[2], "MOTOROLA")) {
        return Refuse("the data file is not BINARY or MOTOROLA", line_number);
      }
      const std::string_view name = words[1];
      // CheckCueImage joins this name to the sheet's folder, where an absolute path would replace
      // the folder and a separator could lead out of it.
      if (name.empty() || name == "." || name == ".." ||
          name.find_first_of("/\\:") != std::string_view::npos) {
        return Refuse("the data file must be a name beside the sheet", line_number);
      }
      sheet.data_file = std::string(name);
      have_file = true;
    } else if (SameWord(command, "TRACK")) {
      if (!have_file) return Refuse("TRACK before FILE", line_number);
      if (words.size() != 3) return Refuse("TRACK needs a number and a mode", line_number);
      const auto number = Number(words[1], 1, 3);
      const int expected = static_cast<int>(sheet.tracks.size()) + 1;
      if (!number) return Refuse("bad track number", line_number);
      if (expected > kMaxTracks) return Refuse("more than 99 tracks", line_number);
      if (*number != expected) {
        return Refuse(
            "track " + std::to_string(*number) + " where " + std::to_string(expected) + " belongs",
            line_number);
      }
      // Catches TRACK 02 straight after TRACK 01; the last track has no successor, so the loop at
      // the end covers it.
      if (!sheet.tracks.empty() && sheet.tracks.back().indexes.empty()) {
        return Refuse("track " + std::to_string(expected - 1) + " has no INDEX", line_number);
      }
      const auto mode = std::find_if(kModes.begin(), kModes.end(),
                                     [&](const Mode& m) { return SameWord(words[2], m.name); });
      if (mode == kModes.end()) return Refuse("unknown track mode", line_number);
      sheet.tracks.push_back(CueTrack{*number, mode->audio, mode->sector_bytes, {}});
    } else if (SameWord(command, "INDEX")) {
      if (sheet.tracks.empty()) return Refuse("INDEX before TRACK", line_number);
      if (words.size() != 3) return Refuse("INDEX needs a number and mm:ss:ff", line_number);
      const auto number = Number(words[1], 1, 2);
      const auto sector = Msf(words[2]);
      if (!number || !sector) return Refuse("bad INDEX", line_number);
      std::vector<CueIndex>& indexes = sheet.tracks.back().indexes;
      if (!indexes.empty() && *number != indexes.back().number + 1) {
        return Refuse("INDEX numbers out of order", line_number);
      }
      // Numbers only climb, so a track starting at 02 could never reach 01. Starting at 00 passes
      // here, and the final loop requires 01 to follow.
      if (indexes.empty() && *number > 1) return Refuse("INDEX 01 missing", line_number);
      // `last_sector` carries over from track to track, and equal sectors pass. CueBytesNeeded
      // relies on this: a step back would turn its difference into a huge unsigned number.
      if (*sector < last_sector) return Refuse("INDEX goes back in time", line_number);
      last_sector = *sector;
      indexes.push_back(CueIndex{*number, *sector});
    } else if (std::none_of(kIgnored.begin(), kIgnored.end(),
                            [&](std::string_view w) { return SameWord(command, w); })) {
      return Refuse("unknown command", line_number);
    }
  }
  if (!have_file) return Refuse("no FILE", line_number);
  if (sheet.tracks.empty()) return Refuse("no TRACK", line_number);
  for (const CueTrack& t : sheet.tracks) {
    const bool has_01 = std::any_of(t.indexes.begin(), t.indexes.end(),
                                    [](const CueIndex& i) { return i.number == 1; });
    if (!has_01)
      return Refuse("track " + std::to_string(t.number) + " has no INDEX 01", line_number);
  }
  return sheet;
}

std::uint64_t CueBytesNeeded(const CueSheet& sheet) {
  // Sectors before an index are counted at the size of the track they
  // belong to, so a sheet mixing modes lands where the library reads.
  std::uint64_t bytes = 0;
  // For an AUDIO track at sector 0 and a MODE1/2048 track at sector 100: 100 * 2352 = 235200
  // bytes, plus 2048 for the last sector, makes 237248.
  std::int64_t sector = 0;
  int size = sheet.tracks.empty() ? 0 : sheet.tracks.front().sector_bytes;
  for (const CueTrack& t : sheet.tracks) {
    for (const CueIndex& i : t.indexes) {
      bytes += static_cast<std::uint64_t>(i.sector - sector) * static_cast<std::uint64_t>(size);
      sector = i.sector;
      size = t.sector_bytes;
    }
  }
  return bytes + static_cast<std::uint64_t>(size);  // the last index's own sector
}

Result<void> CheckCueImage(const std::filesystem::path& cue) {
  const Result<std::string> text = ReadRegularFile(cue, kMaxSheetBytes);
  if (!text) return Failure{"the sheet: " + text.reason()};
  const Result<CueSheet> sheet = ParseCueSheet(*text);
  if (!sheet) return Failure{"the sheet, " + sheet.reason()};
  // For a bare "disc.cue" the parent path is empty, and the data file is looked for in the working
  // directory.
  const Result<std::uint64_t> size = RegularFileSize(cue.parent_path() / sheet->data_file);
  if (!size) return Failure{"the data file: " + size.reason()};
  if (*size < CueBytesNeeded(*sheet)) return Failure{"the data file is too short"};
  return {};
}

}  // namespace zolva
