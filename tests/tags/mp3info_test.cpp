/*
 * Checks the reading of the 128-byte tag block at the end of a music file and the formatting of
 * song lengths. Tag builds a block, WriteFile puts it on disk, and ReadAll with ExpectFields
 * compares all five text fields of an mp3info with the expected ones. Two answers must stay
 * distinct: "no tag" when no block is found, and "n/a" when a block is there but the field holds
 * only spaces. For lengths, FixedPlayer supplies a duration and CountingPump counts how often
 * events are run meanwhile.
 */
#include "tags/mp3info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "common/scratch_dir.h"
#include "library/file_list.h"
#include "playback/media_player.h"

namespace zolva {
namespace {

using testing::TestScratchDir;

// A tag block: "TAG", then each field padded with `pad` to its width, then
// the genre byte.
std::string Tag(const std::string& title, const std::string& artist, const std::string& album,
                const std::string& year, const std::string& comment, char pad = ' ',
                char genre = '\x11') {
  // Resizing both pads and cuts, so each field takes exactly its width and the block is 3 + 30 +
  // 30 + 30 + 4 + 30 + 1 = 128 bytes. A year of "12345" goes in as "1234".
  auto field = [pad](std::string text, std::size_t width) {
    text.resize(width, pad);
    return text;
  };
  return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) +
         field(comment, 30) + genre;
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  // Binary mode stops Windows from expanding a line feed byte and so shifting the block. The
  // temporary stream closes at the end of the statement, so the bytes are on disk before a reader
  // opens the file.
  std::ofstream(file, std::ios::binary) << bytes;
}

struct Fields {
  Text title, artist, album, year, comments;
};

Fields ReadAll(const mp3info& info) {
  return {info.SongTitle(), info.Artist(), info.AlbumName(), info.Year(), info.Comments()};
}

// The label names the case, since a failure is reported at these shared lines and not at the
// caller's.
void ExpectFields(const Fields& got, const Fields& want, const std::string& label) {
  EXPECT_EQ(got.title, want.title) << label;
  EXPECT_EQ(got.artist, want.artist) << label;
  EXPECT_EQ(got.album, want.album) << label;
  EXPECT_EQ(got.year, want.year) << label;
  EXPECT_EQ(got.comments, want.comments) << label;
}

const Fields kNoTag = {u"no tag", u"no tag", u"no tag", u"no tag", u"no tag"};

TEST(mp3info, FilePathIsKeptAsGiven) {
  mp3info info;
  EXPECT_EQ(info.FilePath(), u"");
  info.SetFilePath(u"C:\\Music\\a.mp3");
  EXPECT_EQ(info.FilePath(), u"C:\\Music\\a.mp3");
  ExpectFields(ReadAll(info), kNoTag, "no such file");
}

TEST(mp3info, TableOfFiles) {
  const auto dir = TestScratchDir("tags");
  const std::string audio(4000, '\xFF');
  const std::string tag = Tag("  Song Title  ", "Artist", "Album", "1999", "Comment");
  // One byte after the tag makes the last 128 bytes start with "AG", so the marker no longer
  // matches. Spaces are trimmed at both ends but NULs are kept, hence the title "T" followed by 29
  // of them. Strings with an embedded NUL are built with an explicit length, because the plain
  // constructor would stop at it.
  const struct {
    const char* label;
    std::string bytes;
    Fields expected;
  } cases[] = {
      {"tag after audio", audio + tag, {u"Song Title", u"Artist", u"Album", u"1999", u"Comment"}},
      {"exactly 128 bytes", tag, {u"Song Title", u"Artist", u"Album", u"1999", u"Comment"}},
      {"127 bytes", tag.substr(1), kNoTag},
      {"0 bytes", "", kNoTag},
      {"marker in lower case", "tag" + tag.substr(3), kNoTag},
      {"tag not at the end", tag + "x", kNoTag},
      {"fields of spaces", Tag("", "", "", "", ""), {u"n/a", u"n/a", u"n/a", u"n/a", u"n/a"}},
      {"NUL padding is not trimmed",
       Tag("T", "", "", "", "", '\0'),
       {u"T" + Text(29, u'\0'), Text(30, u'\0'), Text(30, u'\0'), Text(4, u'\0'), Text(30, u'\0')}},
      {"track number in the comment's last bytes",
       Tag("", "", "", "2001", std::string(28, 'c') + std::string("\0\x07", 2)),
       {u"n/a", u"n/a", u"n/a", u"2001", Text(28, u'c') + Text(u"\0\x07", 2)}},
      {"the genre byte is no part of the comment",
       Tag("", "", "", "", "x", ' ', 'G'),
       {u"n/a", u"n/a", u"n/a", u"n/a", u"x"}},
      {"full width fields",
       Tag(std::string(30, 'a'), std::string(30, 'b'), std::string(30, 'c'), "12345",
           std::string(30, 'd')),
       {Text(30, u'a'), Text(30, u'b'), Text(30, u'c'), u"1234", Text(30, u'd')}},
      {"code page text",
       Tag("Caf\xe9 \x95", "", "", "", ""),
       {u"Caf\u00e9 \u2022", u"n/a", u"n/a", u"n/a", u"n/a"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own file name, so no case can read bytes left by the one before.
    const auto file = dir / ("song" + std::to_string(n++) + ".mp3");
    WriteFile(file, c.bytes);
    mp3info info;
    info.SetFilePath(FromFsPath(file));
    ExpectFields(ReadAll(info), c.expected, c.label);
    // From memory, the same answers.
    EXPECT_EQ(TagFieldOfBlock(TagBlockOf(c.bytes), TagField::kSongTitle), c.expected.title)
        << c.label;
  }
}

TEST(mp3info, MissingPathsCreateNothing) {
  const auto dir = TestScratchDir("tags");
  mp3info info;
  info.SetFilePath(FromFsPath(dir / "missing.mp3"));
  ExpectFields(ReadAll(info), kNoTag, "missing file");
  // Reading must not open the file in a way that creates it.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.mp3"));
  info.SetFilePath(FromFsPath(dir));
  ExpectFields(ReadAll(info), kNoTag, "a directory");
  info.SetFilePath(Text(100000, u'x'));
  ExpectFields(ReadAll(info), kNoTag, "a huge path");
}

TEST(mp3info, FileThatVanishesAfterListing) {
  const auto dir = TestScratchDir("tags");
  WriteFile(dir / "gone.mp3", std::string(1000, '\0') + Tag("Title", "", "", "", ""));
  FileList list;
  ASSERT_TRUE(list.SetPath(FromFsPath(dir)));
  ASSERT_EQ(list.ListCount(), 1);
  mp3info info;
  info.SetFilePath(list.Path() + kPathSeparator + list.List(0));
  EXPECT_EQ(info.SongTitle(), u"Title");
  std::filesystem::remove(dir / "gone.mp3");
  // The path is not set again after the removal, so the answers have to come from the disk at each
  // call and not from values kept since the title was read.
  ExpectFields(ReadAll(info), kNoTag, "vanished");
  EXPECT_FALSE(std::filesystem::exists(dir / "gone.mp3"));
}

// Only the duration matters to the length tests; the controls do nothing.
class FixedPlayer final : public MediaPlayer {
 public:
  explicit FixedPlayer(double duration) : duration_(duration) {}
  bool OpenFile(const Text&) override { return true; }
  void Play() override {}
  void Pause() override {}
  void Stop() override {}
  void SetMute(bool) override {}
  void SetVolume(std::int32_t) override {}
  double Duration() override { return duration_; }

 private:
  double duration_;
};

class CountingPump final : public EventPump {
 public:
  bool RunPending() override {
    ++runs;
    return false;
  }
  void WaitUntil(double) override {}
  int runs = 0;
};

TEST(mp3info, SongLength) {
  // Halves go to the even second: 58.5 becomes 58, while 59.5 and 60.5 both become 60 and show as
  // 01:00. Minutes are not folded into hours, so 6000 seconds is 100:00, and a negative duration
  // counts as zero.
  const struct {
    double seconds;
    const char16_t* text;
    int minutes;
  } cases[] = {
      {245.4, u"04:05", 4},   {59.5, u"01:00", 1},  {58.5, u"00:58", 0},
      {0, u"00:00", 0},       {3600, u"60:00", 60}, {6000, u"100:00", 100},
      {59.4999, u"00:59", 0}, {60.5, u"01:00", 1},  {-3, u"00:00", 0},
  };
  mp3info info;
  for (const auto& c : cases) {
    FixedPlayer player(c.seconds);
    // A new pump for each case starts the count at zero; 3600 seconds must then give 60 runs.
    CountingPump pump;
    EXPECT_EQ(info.SongLength(player, &pump), c.text) << c.seconds;
    EXPECT_EQ(pump.runs, c.minutes) << "events run once per minute counted: " << c.seconds;
    EXPECT_EQ(info.SongLength(player), c.text) << "without a pump: " << c.seconds;
  }
}

TEST(mp3info, SongLengthOfNonsenseDurationsReturns) {
  EXPECT_EQ(FormatSongLength(std::numeric_limits<double>::quiet_NaN()), u"00:00");
  EXPECT_EQ(FormatSongLength(-std::numeric_limits<double>::infinity()), u"00:00");
  // Oversized durations stop at 2147483647 seconds, the largest signed 32-bit value: 35791394 * 60
  // + 7.
  EXPECT_EQ(FormatSongLength(std::numeric_limits<double>::infinity()), u"35791394:07");
  EXPECT_EQ(FormatSongLength(1e300), u"35791394:07");
}

}  // namespace
}  // namespace zolva
