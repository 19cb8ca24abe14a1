/*
 * Checks reading and writing of settings from the UTF-16 names and values callers pass down to the
 * bytes in the file. Most tests run over every store from AllStores: they write with WriteSetting,
 * read back with ReadSetting through the same store, and compare raw bytes with ReadFile where the
 * layout matters. The later tests call the INI engine directly, through IniProfileStore or on text
 * in memory. Where the reference store behaves differently by nature, it is skipped or only its
 * values are compared.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "common/scratch_dir.h"
#include "settings/ini/ini_profile_store.h"
#include "settings/stores.h"

namespace zolva {
namespace {

using testing::AllStores;
using testing::TestScratchDir;

// Reads in binary, so that CR LF pairs reach the comparisons unchanged.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reading comes first on purpose: with no file yet it must give an empty text. The write then
// creates the file with the key in upper case and the section as passed, and any spelling of
// either name finds the value.
TEST(Settings, FirstStartReadsEmptyAndTheFirstWriteMakesTheFile) {
  const auto dir = TestScratchDir("settings");
  for (const auto& named : AllStores()) {
    const auto file = dir / (named.name + "-mp3.ini");
    EXPECT_EQ(ReadSetting(u"mp3dir", u"dir", file, *named.store), u"") << named.name;
    WriteSetting(u"mp3dir", u"dir", u"C:\\My Music\\", file, *named.store);
    EXPECT_EQ(ReadFile(file), "[mp3dir]\r\nDIR=C:\\My Music\\\r\n") << named.name;
    EXPECT_EQ(ReadSetting(u"mp3dir", u"dir", file, *named.store), u"C:\\My Music\\") << named.name;
    EXPECT_EQ(ReadSetting(u"MP3DIR", u"Dir", file, *named.store), u"C:\\My Music\\") << named.name;
  }
}

// Four writes leave two lines: "Dir" and "dir" both become DIR, so the second write replaces "a"
// with "b" instead of adding a line.
TEST(Settings, KeyStoredUpperCaseAndOneLineServesEverySpelling) {
  const auto dir = TestScratchDir("settings");
  for (const auto& named : AllStores()) {
    const auto file = dir / (named.name + "-mp3.ini");
    WriteSetting(u"mp3dir", u"Dir", u"a", file, *named.store);
    WriteSetting(u"mp3dir", u"dir", u"b", file, *named.store);
    WriteSetting(u"commandtrig", u"trig", u"one", file, *named.store);
    WriteSetting(u"commandtrig", u"trig", u"two", file, *named.store);
    if (!named.is_reference) {  // Wine writes no empty line between sections
      EXPECT_EQ(ReadFile(file), "[mp3dir]\r\nDIR=b\r\n\r\n[commandtrig]\r\nTRIG=two\r\n");
    }
    EXPECT_EQ(ReadSetting(u"mp3dir", u"DIR", file, *named.store), u"b") << named.name;
    EXPECT_EQ(ReadSetting(u"commandtrig", u"trig", file, *named.store), u"two") << named.name;
  }
}

TEST(Settings, LongValuesComeBackCutTo749) {
  const auto dir = TestScratchDir("settings");
  for (const auto& named : AllStores()) {
    for (std::size_t length : {749u, 800u, 100000u}) {
      // Wine's own functions crash on a line of 100,000 characters.
      if (named.is_reference && length > 800) continue;
      const auto file = dir / (named.name + std::to_string(length) + ".ini");
      Text value;
      // The letters cycle through the alphabet, so a cut at the wrong place or a shifted start
      // shows up. The last one kept, at index 748, is 'u', as 748 % 26 is 20.
      for (std::size_t i = 0; i < length; ++i) value += static_cast<char16_t>(u'a' + i % 26);
      WriteSetting(u"mp3dir", u"dir", value, file, *named.store);
      EXPECT_EQ(ReadSetting(u"mp3dir", u"dir", file, *named.store), value.substr(0, 749))
          << named.name << " " << length;
    }
  }
}

// A name too long for any real file must neither match a shorter one nor harm it. The huge section
// and key are stored in full and found again; only the value is cut to 749 on reading.
TEST(Settings, HugeNamesReadEmpty) {
  const auto dir = TestScratchDir("settings");
  IniProfileStore ini;
  const auto file = dir / "mp3.ini";
  WriteSetting(u"mp3dir", u"dir", u"C:\\Music", file, ini);
  const Text huge(100000, u's');
  EXPECT_EQ(ReadSetting(huge, u"dir", file, ini), u"");
  EXPECT_EQ(ReadSetting(u"mp3dir", huge, file, ini), u"");
  WriteSetting(huge, huge, huge, file, ini);
  EXPECT_EQ(ReadSetting(huge, huge, file, ini), huge.substr(0, 749));
  EXPECT_EQ(ReadSetting(u"mp3dir", u"dir", file, ini), u"C:\\Music");
}

// Windows: the ANSI code page (Windows-1252 here) lacks the CJK character.
// Linux: UTF-8 holds every character.
TEST(Settings, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  const auto dir = TestScratchDir("settings");
#ifdef _WIN32
  // U+00E9 and U+2022 both have a place in Windows-1252, so only the last character is lost.
  const Text kRead = u"caf\u00e9 \u2022 ?";
#else
  const Text kRead = u"caf\u00e9 \u2022 \u4e2d";
#endif
  for (const auto& named : AllStores()) {
    const auto file = dir / (named.name + ".ini");
    WriteSetting(u"commandtrig", u"trig", u"caf\u00e9 \u2022 \u4e2d", file, *named.store);
    EXPECT_EQ(ReadSetting(u"commandtrig", u"trig", file, *named.store), kRead) << named.name;
  }
}

// Tries CR LF, LF and CR alone, in the value, the key and the section name. Written as they are,
// these would start a new key or section; the section "mp3dir]\r\n[x" would close its header early
// and open another. The whole write is refused rather than stripped, so the file keeps its earlier
// bytes.
TEST(Settings, LineBreaksCannotAddLines) {
  const auto dir = TestScratchDir("settings");
  for (const auto& named : AllStores()) {
    const auto file = dir / (named.name + ".ini");
    WriteSetting(u"mp3dir", u"dir", u"C:\\Music", file, *named.store);
    const std::string before = ReadFile(file);
    WriteSetting(u"mp3dir", u"dir", u"x\r\nEVIL=1", file, *named.store);
    WriteSetting(u"mp3dir", u"dir", u"x\n[commandtrig]", file, *named.store);
    WriteSetting(u"commandtrig", u"trig\rEVIL", u"1", file, *named.store);
    WriteSetting(u"mp3dir]\r\n[x", u"trig", u"1", file, *named.store);
    EXPECT_EQ(ReadFile(file), before) << named.name << ": nothing was written";
    EXPECT_EQ(ReadSetting(u"mp3dir", u"evil", file, *named.store), u"") << named.name;
    EXPECT_EQ(ReadSetting(u"mp3dir", u"dir", file, *named.store), u"C:\\Music") << named.name;
  }
  // The engine itself refuses them too, whoever calls it.
  IniProfileStore ini;
  const auto file = dir / "engine.ini";
  EXPECT_FALSE(ini.WriteString("s", "K", "a\nB=2", file));
  EXPECT_FALSE(ini.WriteString("s\r", "K", "a", file));
  // A refused write must not leave an empty file behind either.
  EXPECT_FALSE(std::filesystem::exists(file));
}

// The settings file as the user set it up: a write goes where the user's
// link points, leaves a read-only file alone, keeps hard links together and
// leaves no temporary file, also after one was left by a crash.
struct UserSetUp {
  const char* name;
  // Makes the file holding DIR=old in `dir`; returns the name the program is
  // given, or an empty path when this system cannot make the case.
  std::function<std::filesystem::path(const std::filesystem::path& dir)> make;
  // Whether the write should succeed. If not, DIR must still read "old".
  bool written;
  // Where the value lands (the name the program is given when empty).
  const char* lands_in;
};

TEST(Settings, FilesAsTheUserSetThemUp) {
  namespace fs = std::filesystem;
  const std::string old_content = "[mp3dir]\r\nDIR=old\r\n";
  const UserSetUp cases[] = {
      {"symlink",
       [&](const fs::path& dir) {
         // The temporary stream closes at the end of this statement, so the content is in the file
         // before the link is made.
         std::ofstream(dir / "real.ini", std::ios::binary) << old_content;
         std::error_code error;
         // The relative target is resolved from the link's own directory. The error_code form
         // reports failure without throwing, which lets the case be skipped.
         fs::create_symlink("real.ini", dir / "mp3.ini", error);
         return error ? fs::path() : dir / "mp3.ini";
       },
       true, "real.ini"},
      {"read-only",
       [&](const fs::path& dir) {
         std::ofstream(dir / "mp3.ini", std::ios::binary) << old_content;
         // Takes the write permission from owner, group and others alike; on Windows this sets the
         // read-only attribute.
         fs::permissions(dir / "mp3.ini",
                         fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
         return dir / "mp3.ini";
       },
       false, ""},
      {"hard link",
       [&](const fs::path& dir) {
         std::ofstream(dir / "mp3.ini", std::ios::binary) << old_content;
         // Replacing mp3.ini with a new file would leave other.ini with the old content, so
         // reading "new" through other.ini shows that the shared file itself was changed.
         fs::create_hard_link(dir / "mp3.ini", dir / "other.ini");
         return dir / "mp3.ini";
       },
       true, "other.ini"},
      {"temporary file left by a crash",
       [&](const fs::path& dir) {
         std::ofstream(dir / "mp3.ini", std::ios::binary) << old_content;
         // The leftover holds DIR=half, so a store that took it up would be noticed, and it must
         // be gone after the write.
         std::ofstream(dir / "mp3.ini.tmp", std::ios::binary) << "[mp3dir]\r\nDIR=half";
         return dir / "mp3.ini";
       },
       true, ""},
  };
  const auto root = TestScratchDir("settings");
  for (const auto& named : AllStores()) {
    for (const UserSetUp& c : cases) {
      const std::string what = named.name + ", " + c.name;
      const auto dir = root / named.name / c.name;
      fs::create_directories(dir);
      // Wine's own functions write a read-only file, where Windows refuses.
      if (named.is_reference && !c.written) continue;
      const fs::path file = c.make(dir);
      if (file.empty()) {
        // Said, not hidden: Wine may refuse to make a symbolic link.
        std::printf("%s: cannot be set up on this file system; not run\n", what.c_str());
        continue;
      }
      const auto written = WriteSetting(u"mp3dir", u"dir", u"new", file, *named.store);
      EXPECT_EQ(written.ok(), c.written) << what;
      // Looks at the first character only: for an empty text that is the ending NUL, which selects
      // the name given to the program.
      const fs::path lands = *c.lands_in ? dir / c.lands_in : file;
      EXPECT_EQ(ReadSetting(u"mp3dir", u"dir", lands, *named.store), c.written ? u"new" : u"old")
          << what;
      EXPECT_EQ(ReadSetting(u"mp3dir", u"dir", file, *named.store), c.written ? u"new" : u"old")
          << what;
      // Taken before write permission is added back below, because the read-only check further
      // down needs the state the write left.
      const fs::perms perms = fs::status(file).permissions();
      // Writable again, so that the next run can clear the directory.
      fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
      if (named.is_reference) continue;  // the system's own way with the rest
      // The link must still be a link, not a regular file put in its place.
      EXPECT_EQ(fs::is_symlink(file), std::string(c.name) == "symlink") << what;
      EXPECT_FALSE(fs::exists(dir / "mp3.ini.tmp")) << what;
      if (!c.written) {
        EXPECT_EQ(ReadFile(file), old_content) << what;
        EXPECT_FALSE(written.reason().empty()) << what;
        EXPECT_EQ(perms & fs::perms::owner_write, fs::perms::none) << what;
      }
    }
  }
}

// Subtracting 0x20 from each letter would not do: U+00FF becomes U+0178, outside Latin-1, while
// U+00F7 is a division sign and U+00DF has no single capital in simple case mapping, so both stay.
TEST(Settings, UpperCase) {
  EXPECT_EQ(UpperCase(u"dir trig \u00e9\u00ff\u00f7\u00df 1"),
            u"DIR TRIG \u00c9\u0178\u00f7\u00df 1");
  EXPECT_EQ(UpperCase(Text(100000, u'a')), Text(100000, u'A'));
}

// Counts directory entries instead of looking for one name, so a leftover under any name is
// caught. This relies on the scratch directory starting empty.
TEST(IniProfileStore, WritesLeaveNoTemporaryFiles) {
  const auto dir = TestScratchDir("settings");
  IniProfileStore ini;
  const auto file = dir / "mp3.ini";
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(ini.WriteString("mp3dir", "DIR", std::to_string(i), file));
  }
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(ReadFile(file), "[mp3dir]\r\nDIR=4\r\n");
}

// Covers two failures: a missing parent directory, which the engine must not create, and a
// directory where the file should be.
TEST(IniProfileStore, FailedWriteChangesNothing) {
  const auto dir = TestScratchDir("settings");
  IniProfileStore ini;
  // The directory does not exist: no file can be made there.
  EXPECT_FALSE(ini.WriteString("mp3dir", "DIR", "x", dir / "gone" / "mp3.ini"));
  EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
  // A directory in the file's place is neither read nor replaced.
  std::filesystem::create_directory(dir / "mp3.ini");
  EXPECT_EQ(ini.GetString("mp3dir", "dir", "", 750, dir / "mp3.ini"), "");
  EXPECT_FALSE(ini.WriteString("mp3dir", "DIR", "x", dir / "mp3.ini"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "mp3.ini"));
}

// Works on text in memory, without files. A million empty lines and 50,000 sections would make a
// search that rescans from the start for each line very slow.
TEST(IniFromMemory, HugeAndHostileInputs) {
  const std::string many_lines(1 << 20, '\n');
  EXPECT_EQ(IniGetString(many_lines, "s", "k", "", 750), "");
  std::string many_sections;
  for (int i = 0; i < 50000; ++i)
    many_sections += "[s" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
  EXPECT_EQ(IniGetString(many_sections, "s49999", "K", "", 750), "49999");
  const auto written = IniWriteString(many_sections, "s25000", "k", "new");
  ASSERT_TRUE(written);
  EXPECT_EQ(IniGetString(*written, "s25000", "K", "", 750), "new");
  // "25000" has 5 characters and "new" has 3, so any other difference in length means that more
  // than the value changed.
  EXPECT_EQ(written->size(), many_sections.size() - 5 + 3);
  // A buffer of zero or less has no room even for the NUL and gives an empty text.
  EXPECT_EQ(IniGetString("[s]\nk=v", "s", "k", "", 0), "");
  EXPECT_EQ(IniGetString("[s]\nk=v", "s", "k", "", -1), "");
}

}  // namespace
}  // namespace zolva
