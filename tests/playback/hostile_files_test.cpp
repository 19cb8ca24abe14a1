// Files that are not what their names say, and broken CD images, through the
// player's decoder, the tag reader and the CD player: each is refused with a
// reason, at once, without reading out of bounds.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "../common/scratch_dir.h"
#include "fixtures.h"
#include "library/path_text.h"
#include "playback/cdio/cdio_player.h"
#include "playback/cue_sheet.h"
#include "playback/mpg123/mpg123_decoder.h"
#include "playback/silent_output.h"
#include "tags/mp3info.h"

namespace zolva {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// Bound by its bare name from its own directory: a socket's full path has
// to fit a short buffer.
void MakeSocket(const fs::path& file) {
  // The working directory belongs to the whole process, so it is saved here and put back below.
  const fs::path was = fs::current_path();
  fs::current_path(file.parent_path());
  const std::string name = file.filename().string();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure starts zeroed and the copy leaves out its last byte, so the name stays
  // terminated even if it is cut.
  name.copy(address.sun_path, sizeof address.sun_path - 1);
  const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::close(fd);  // the socket file stays
  // Restored before the assertion, which returns from the function when it fails and would leave
  // later tests in the wrong directory.
  fs::current_path(was);
  ASSERT_EQ(bound, 0);
}

// Asks for the disc length as the simplest call that needs a usable image, and hands back the
// reason for its failure.
Text CdError(const fs::path& cue) {
  auto cd = MakeCdioPlayer(cue.string(), std::make_unique<SilentOutput>());
  const CdReply reply = cd->CdLength();
  EXPECT_FALSE(reply.ok()) << cue;
  return reply.reason();
}

// A kind of path and the step that creates it. A step that does nothing leaves the path naming no
// file.
struct Special {
  std::string name;
  std::function<void(const fs::path&)> make;
};

// Several of these would hang a careless reader: opening a fifo for reading waits for a writer,
// and /dev/zero never ends. The "loop" link points to itself, and the "long" name exceeds the 255
// bytes Linux allows for one name.
TEST(HostileFiles, SpecialFilesAreRefusedAtOnceByEveryReader) {
  const fs::path dir = testing::TestScratchDir("playback-hostile");
  const Special specials[] = {
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"tty", [](const fs::path& p) { fs::create_symlink("/dev/tty", p); }},
      {"socket", MakeSocket},
      {"directory", [](const fs::path& p) { fs::create_directory(p); }},
      {"loop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }},
      {"missing", [](const fs::path&) {}},
      {"long" + std::string(300, 'x'), [](const fs::path&) {}},
  };
  for (const Special& s : specials) {
    const fs::path file = dir / (s.name + ".cue");
    s.make(file);
    // Started after the entry is made, so the limit below covers just the four reads.
    const auto start = std::chrono::steady_clock::now();

    EXPECT_EQ(OpenMpg123Decoder(FromUtf8(file.string())), nullptr) << s.name;
    const Result<std::string> block = ReadTagBlockOrWhy(FromUtf8(file.string()));
    EXPECT_FALSE(block.ok()) << s.name;
    if (!block.ok()) {
      EXPECT_FALSE(block.reason().empty()) << s.name;
    }
    // The plain variant has no way to give a reason, so a failure comes back as a full-size block
    // of spaces.
    EXPECT_EQ(ReadTagBlock(FromUtf8(file.string())), std::string(kTagBlockSize, ' ')) << s.name;
    EXPECT_TRUE(CdError(file).starts_with(u"not a usable CD image: ")) << s.name;

    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << s.name;
  }
}

// A name that is not UTF-8 plays: its bytes reach the file system unchanged.
TEST(HostileFiles, ANameThatIsNotUtf8Plays) {
  const fs::path dir = testing::TestScratchDir("playback-hostile");
  fs::copy_file(test::GetFixtures().tone440, dir / "caf\xE9.mp3");
  const Text path = FromFsPath(dir / "caf\xE9.mp3");
  EXPECT_TRUE(ToUtf8(path).ends_with("/caf\uFFFD.mp3")) << ToUtf8(path);
  EXPECT_NE(OpenMpg123Decoder(path), nullptr);
}

// One broken image: the sheet's text, the size of its data file, and a piece of text that the
// reason must contain, so that a refusal on other grounds does not pass.
struct Image {
  const char* what;
  std::string cue;
  std::size_t bin_bytes;  // SIZE_MAX: no .bin at all
  const char16_t* reason_has;
};

std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// `count` tracks numbered from `first`, one a second.
std::string Tracks(int first, int count) {
  // Times count from the first track and not from track 1, so whatever `first` is, the sheet
  // starts at 00:00:00. In Tracks(1, 3) the third track gets second 2, written 00:02:00.
  std::string cue = "FILE \"disc.bin\" BINARY\n";
  for (int n = first; n < first + count; ++n) {
    const int second = n - first;
    cue += "  TRACK " + TwoDigits(n) + " AUDIO\n";
    cue += "    INDEX 01 " + TwoDigits(second / 60) + ":" + TwoDigits(second % 60) + ":00\n";
  }
  return cue;
}

TEST(HostileFiles, BrokenCdImagesAreRefusedWithAReason) {
  const fs::path dir = testing::TestScratchDir("playback-hostile");
  // CD audio has 75 sectors a second of 2352 bytes each, 176400 bytes in all.
  constexpr std::size_t kSecond = 75 * 2352;
  constexpr std::size_t kNoBin = SIZE_MAX;
  std::string junk;
  // Computed rather than random, so each run sees the same bytes.
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) & 0xFF);
  // Starts as a valid one-track sheet and grows by remark lines past 10 MiB, which leaves its size
  // as the ground for refusal.
  std::string huge = Tracks(1, 1);
  while (huge.size() < 10 << 20) huge += "REM padding padding padding padding padding\n";
  const Image images[] = {
      {"first track 99", Tracks(99, 1), kSecond, u"track 99 where 1 belongs"},
      {"track 0", Tracks(0, 2), 2 * kSecond, u"track 0 where 1 belongs"},
      {"100 tracks", Tracks(1, 100), 100 * kSecond, u"line 200: more than 99 tracks"},
      {"a gap in the numbers",
       "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
       "TRACK 03 AUDIO\nINDEX 01 00:01:00\n",
       2 * kSecond, u"track 3 where 2 belongs"},
      {"missing .bin", Tracks(1, 3), kNoBin, u"the data file: No such file"},
      {"empty .bin", Tracks(1, 3), 0, u"too short"},
      {"index past the end", Tracks(1, 3), 2 * kSecond, u"too short"},
      {"data file elsewhere", "FILE \"/etc/passwd\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
       kSecond, u"beside the sheet"},
      {"binary junk", junk, kSecond, u"the sheet, line 1"},
      {"10 MB sheet", huge, kSecond, u"too large"},
      {"empty sheet", "", kSecond, u"no FILE"},
  };
  for (const Image& image : images) {
    // The position in the array names the directory. This needs the loop variable to be a
    // reference, since the address of a copy would not lie inside the array.
    const fs::path sub = dir / std::to_string(&image - images);
    fs::create_directory(sub);
    WriteFile(sub / "disc.cue", image.cue);
    // The marker is tested first because a string of SIZE_MAX bytes cannot be built. A size of 0
    // still writes a file, which keeps an empty one apart from a missing one.
    if (image.bin_bytes != kNoBin) WriteFile(sub / "disc.bin", std::string(image.bin_bytes, '\0'));
    const Text error = CdError(sub / "disc.cue");
    EXPECT_TRUE(error.starts_with(u"not a usable CD image: ")) << image.what;
    EXPECT_NE(error.find(image.reason_has), Text::npos) << image.what << ": " << ToUtf8(error);
  }
  // The same sheets, sound: one track per second of a long enough file.
  WriteFile(dir / "disc.cue", Tracks(1, 3));
  // Three seconds of zero bytes, just enough for the track that starts at second 2 to last one
  // second. This shows that the refusals above come from the damage and not from the way the
  // sheets are built.
  WriteFile(dir / "disc.bin", std::string(3 * kSecond, '\0'));
  EXPECT_TRUE(CheckCueImage(dir / "disc.cue").ok());
  auto cd = MakeCdioPlayer((dir / "disc.cue").string(), std::make_unique<SilentOutput>());
  EXPECT_EQ(cd->CdLength().value(), u"00:03");
}

}  // namespace
}  // namespace zolva
