// Several writers changing one settings file at once, as two copies of the
// program on one mp3.ini do: every change survives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/scratch_dir.h"
#include "settings/ini/ini_profile_store.h"
#include "settings/settings.h"
#include "util/text.h"

namespace zolva {
namespace {

// The value's digits, as a key of its own (a key may begin with a digit).
Text Key(int writer, int n) { return DecimalText(writer * 1000 + n); }

// Each writer adds keys of its own; a change made on a stale read of the
// file would drop the keys another writer added meanwhile. Run plain, through
// a symbolic link and on a file with a second hard link (edited in place).
TEST(ConcurrentSettingsWrites, NoChangeIsLost) {
  constexpr int kWriters = 3;
  constexpr int kKeys = 40;
  for (const std::string shape : {"plain", "symlink", "hard link"}) {
    const auto dir = testing::TestScratchDir("settings", shape);
    const auto file = dir / "mp3.ini";
    std::filesystem::path named = file;
    IniProfileStore setup;
    ASSERT_TRUE(WriteSetting(u"mp3dir", u"dir", u"/music", file, setup));
    if (shape == "symlink") {
#ifdef _WIN32
      continue;  // Wine makes no symbolic links
#endif
      named = dir / "link.ini";
      std::filesystem::create_symlink(file, named);
    } else if (shape == "hard link") {
      std::filesystem::create_hard_link(file, dir / "other.ini");
    }
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([w, named] {
        IniProfileStore store;  // a store of its own, as another process has
        for (int n = 0; n < kKeys; ++n) {
          const auto written = WriteSetting(u"commandtrig", Key(w, n), u"v", named, store);
          ASSERT_TRUE(written) << ToUtf8(written.reason());
        }
      });
    }
    for (auto& t : writers) t.join();
    IniProfileStore reader;
    EXPECT_EQ(ReadSetting(u"mp3dir", u"dir", file, reader), u"/music") << shape;
    int missing = 0;
    for (int w = 0; w < kWriters; ++w) {
      for (int n = 0; n < kKeys; ++n)
        missing += ReadSetting(u"commandtrig", Key(w, n), file, reader) != u"v";
    }
    EXPECT_EQ(missing, 0) << shape;
    EXPECT_FALSE(std::filesystem::exists(dir / "mp3.ini.tmp")) << shape;
  }
}

}  // namespace
}  // namespace zolva
