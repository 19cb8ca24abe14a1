/*
 * Exercises the file list against real directories: pattern matching and sort order first as plain
 * functions, then the list object that reads a directory, sorts the matching files and holds a
 * selection. Most list tests fill a scratch directory with empty files before calling SetPath,
 * because the listing is taken from what is on disk. A successful SetPath replaces the entries and
 * clears the selection, while a refused call leaves path, entries and selection as they were. The
 * last test needs a large directory named by the environment and skips without it.
 */
#include "library/file_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/scratch_dir.h"

namespace zolva {
namespace {

using testing::TestScratchDir;

// Opening the stream creates the file, and the temporary closes at the end of the statement, so
// the file exists before any listing is taken.
void Touch(const std::filesystem::path& file) { std::ofstream(file, std::ios::binary) << ""; }

std::vector<Text> Entries(const FileList& list) {
  std::vector<Text> names;
  for (int i = 0; i < list.ListCount(); ++i) names.push_back(list.List(i));
  return names;
}

Text Dir(const std::filesystem::path& path) { return FromFsPath(path); }

TEST(MatchesPattern, Table) {
  const struct {
    const char16_t* name;
    const char16_t* pattern;
    bool matches;
  } cases[] = {
      {u"a.mp3", u"*.mp3", true},     {u"B.MP3", u"*.mp3", true},
      {u".mp3", u"*.mp3", true},      {u"a.mp3.txt", u"*.mp3", false},
      {u"a.mp", u"*.mp3", false},     {u"amp3", u"*.mp3", false},
      {u"x.mp3.mp3", u"*.mp3", true}, {u"\u00c9T\u00c9.Mp3", u"*.mp3", true},
      {u"a.mp3", u"?.mp3", true},     {u"ab.mp3", u"?.mp3", false},
      {u"abc", u"a*b*c", true},       {u"aXbYc", u"a*b*c", true},
      {u"acb", u"a*b*c", false},      {u"", u"*", true},
      {u"anything", u"*", true},      {u"a", u"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches)
        << ToUtf8(c.name) << " ~ " << ToUtf8(c.pattern);
  }
  // The pattern wants a "b" that never comes. A matcher that tried every way to share 100,000
  // letters among the stars would take on the order of n cubed steps, so this row also guards the
  // running time.
  const Text long_name(100000, u'a');
  EXPECT_FALSE(MatchesPattern(long_name, u"*a*a*a*b"));
  EXPECT_TRUE(MatchesPattern(long_name + u".MP3", u"*.mp3"));
}

// The underscore (0x5F) lies between the upper and lower case ASCII letters, so "_x.mp3" before
// "A.mp3" shows that names are compared in lower case. "A.mp3" and "a.mp3" are then equal, and the
// exact text decides.
TEST(ListingOrder, CaseInsensitiveThenExact) {
  // Each name comes before the next.
  const std::vector<Text> ordered = {u"",      u"10.mp3",     u"9.mp3",      u"_x.mp3",
                                     u"A.mp3", u"a.mp3",      u"ab",         u"Ab.mp3",
                                     u"b.mp3", u"\u00c0.mp3", u"\u00e0.mp3", u"\u00e9t\u00e9.mp3"};
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    // Every pair is tried both ways, 144 in all. Where i equals j the result must be false, since
    // a sort needs a strict order in which no name precedes itself.
    for (std::size_t j = 0; j < ordered.size(); ++j) {
      EXPECT_EQ(ListingOrder(ordered[i], ordered[j]), i < j)
          << ToUtf8(ordered[i]) << " < " << ToUtf8(ordered[j]);
    }
  }
}

TEST(FileList, StartsOnTheWorkingDirectory) {
  FileList list;
  EXPECT_EQ(list.Pattern(), u"*.mp3");
  EXPECT_FALSE(list.Path().empty());
  EXPECT_EQ(list.Path(), FromFsPath(std::filesystem::current_path()));
  EXPECT_EQ(list.ListIndex(), -1);
}

TEST(FileList, ListsMatchingFilesOnlyInListingOrder) {
  const auto dir = TestScratchDir("library");
  for (const char* name : {"b.mp3", "A.Mp3", "C.MP3", "c.txt", "_x.mp3", "10.mp3", "9.mp3",
                           "song.mp3.bak", "Ab.mp3"}) {
    Touch(dir / name);
  }
  // A directory whose name fits the pattern, to show that the match alone does not put an entry on
  // the list.
  std::filesystem::create_directory(dir / "d.mp3");
  FileList list;
  ASSERT_TRUE(list.SetPath(Dir(dir)));
  EXPECT_EQ(list.Path(), Dir(dir));
  // Letter case does not count in the order.
  const std::vector<Text> expected = {u"10.mp3", u"9.mp3", u"_x.mp3", u"A.Mp3",
                                      u"Ab.mp3", u"b.mp3", u"C.MP3"};
  EXPECT_EQ(Entries(list), expected);
  EXPECT_EQ(list.ListCount(), 7);
  // The full path as callers build it names the file.
  const Text full = list.Path() + kPathSeparator + list.List(2);
  EXPECT_TRUE(std::filesystem::is_regular_file(ToFsPath(full)));
}

TEST(FileList, SelectionAndItsLimits) {
  const auto dir = TestScratchDir("library");
  for (const char* name : {"one.mp3", "two.mp3", "three.mp3"}) Touch(dir / name);
  FileList list;
  int changes = 0;
  // Set before SetPath, so the new directory counts as the first change. The valid selection below
  // makes the second, and the five refused ones add nothing.
  list.SetChangeListener([&] { ++changes; });
  ASSERT_TRUE(list.SetPath(Dir(dir)));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(list.FileName(), u"");

  EXPECT_TRUE(list.SetListIndex(2));
  EXPECT_EQ(list.ListIndex(), 2);
  // The listing order is one, three, two, not the order in which the files were made.
  EXPECT_EQ(list.FileName(), u"two.mp3");
  // -1 is left out because it is the valid value for no selection. 1 << 20 has sixteen zero low
  // bits, so an index cut to 16 bits would become 0 and be wrongly accepted.
  for (int bad : {3, -2, 32767, -32768, 1 << 20}) {
    EXPECT_FALSE(list.SetListIndex(bad)) << bad;
    EXPECT_EQ(list.ListIndex(), 2) << "a failed set keeps the selection";
  }
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(list.SetListIndex(-1));
  EXPECT_EQ(list.FileName(), u"");
  // Reading outside the list gives empty text, both for -1 and for the index just past the last
  // entry.
  EXPECT_EQ(list.List(-1), u"");
  EXPECT_EQ(list.List(3), u"");

  // A new directory clears the selection.
  EXPECT_TRUE(list.SetListIndex(0));
  const auto empty = dir / "empty";
  std::filesystem::create_directory(empty);
  ASSERT_TRUE(list.SetPath(Dir(empty)));
  EXPECT_EQ(list.ListCount(), 0);
  EXPECT_EQ(list.ListIndex(), -1);
  EXPECT_FALSE(list.SetListIndex(1));
  EXPECT_FALSE(list.SetListIndex(0));
  EXPECT_EQ(list.ListIndex(), -1);
}

TEST(FileList, FailedSetPathChangesNothing) {
  const auto dir = TestScratchDir("library");
  Touch(dir / "a.mp3");
  Touch(dir / "file.mp3");
  FileList list;
  ASSERT_TRUE(list.SetPath(Dir(dir)));
  ASSERT_TRUE(list.SetListIndex(1));
  int changes = 0;
  // Installed only after the valid SetPath and selection, so the count starts at zero and a call
  // can only come from a refused path.
  list.SetChangeListener([&] { ++changes; });
  // The last path holds a NUL right after the valid directory. Code that stopped at the NUL would
  // open that directory and report success.
  for (const Text& bad : {Text(), Dir(dir / "missing"), Dir(dir / "file.mp3"), Text(100000, u'x'),
                          Dir(dir) + Text(1, u'\0') + u"x"}) {
    EXPECT_FALSE(list.SetPath(bad));
    EXPECT_EQ(list.Path(), Dir(dir));
    EXPECT_EQ(list.ListCount(), 2);
    EXPECT_EQ(list.ListIndex(), 1);
    EXPECT_EQ(list.FileName(), u"file.mp3");
  }
  EXPECT_EQ(changes, 0);
}

TEST(FileList, NonAsciiNames) {
  const auto dir = TestScratchDir("library") / ToFsPath(u"M\u00fasica \u2022");
  std::filesystem::create_directories(dir);
  Touch(dir / ToFsPath(u"\u00c9t\u00e9 \u4e2d.mp3"));
  Touch(dir / ToFsPath(u"\u00e9clair.mp3"));
  FileList list;
  ASSERT_TRUE(list.SetPath(Dir(dir)));
  ASSERT_EQ(list.ListCount(), 2);
  // With case folded both names start with the same letter, and "c" sorts before "t". Compared by
  // raw code units the capital U+00C9 would come first.
  EXPECT_EQ(list.List(0), u"\u00e9clair.mp3");
  EXPECT_EQ(list.List(1), u"\u00c9t\u00e9 \u4e2d.mp3");
  EXPECT_TRUE(std::filesystem::exists(ToFsPath(list.Path() + kPathSeparator + list.List(1))));
}

// Names that are not UTF-8 (a Linux file system holds any bytes) list with
// U+FFFD where the odd bytes are, and their full paths reach the same files.
TEST(FileList, NamesThatAreNotUtf8) {
  if (kPathSeparator != u'/') GTEST_SKIP() << "Windows names are 16-bit text";
  const auto dir = TestScratchDir("library");
  // In turn: a lone Latin-1 byte, two bytes that never occur in UTF-8, an overlong form of the
  // slash, an encoded surrogate, and one valid name as a control.
  const std::string names[] = {"caf\xE9.mp3", "\xFF\xFE.mp3", "\xC0\xAF overlong.mp3",
                               "\xED\xA0\x80 surrogate.mp3", "ok \xC3\xA9.mp3"};
  for (const std::string& name : names) Touch(dir / name);
  FileList list;
  ASSERT_TRUE(list.SetPath(Dir(dir)));
  ASSERT_EQ(list.ListCount(), 5);
  std::vector<std::string> shown;
  for (int i = 0; i < list.ListCount(); ++i) {
    // The path is built from the listed text and not from its ToUtf8 form, where U+FFFD has
    // already taken the place of the original byte.
    const std::filesystem::path full = ToFsPath(list.Path() + kPathSeparator + list.List(i));
    EXPECT_TRUE(std::filesystem::exists(full)) << ToUtf8(list.List(i));
    EXPECT_EQ(FromFsPath(full.filename()), list.List(i));
    shown.push_back(ToUtf8(list.List(i)));
  }
  EXPECT_NE(std::find(shown.begin(), shown.end(), "caf\uFFFD.mp3"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "ok \u00e9.mp3"), shown.end());
  // Searching sees the readable part.
  EXPECT_TRUE(MatchesPattern(list.List(0), u"*.mp3"));
}

// The directory of 40,000 empty files "00000.mp3" ... "39999.mp3" that the
// build makes (tests/library/make_many_files.cmake).
std::filesystem::path ManyFilesDir() {
  // An unset variable gives an empty path, which the test below takes as its sign to skip.
  const char* dir = std::getenv("ZOLVA_MANY_FILES_DIR");
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path();
}

TEST(FileList, FortyThousandFilesKeepTheFirst32767) {
  const auto dir = ManyFilesDir();
  if (dir.empty()) GTEST_SKIP() << "ZOLVA_MANY_FILES_DIR is not set (ctest sets it)";
  FileList list;
  ASSERT_TRUE(list.SetPath(Dir(dir)));
  ASSERT_EQ(list.ListCount(), 32767);
  EXPECT_EQ(list.List(0), u"00000.mp3");
  // A directory may be read in any order, so finding this name last shows that the entries were
  // sorted before the list was cut, and not cut as they arrived.
  EXPECT_EQ(list.List(32766), u"32766.mp3");
  EXPECT_TRUE(list.SetListIndex(32766));
  // The 32,767 entries have indexes 0 to 32766, so this is the first one past the end.
  EXPECT_FALSE(list.SetListIndex(32767));
}

}  // namespace
}  // namespace zolva
