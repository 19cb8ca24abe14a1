// The command line: errors, the "tags" and "--diagnose" reports.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/scratch_dir.h"
#include "program_run.h"

namespace zolva {
namespace {

namespace fs = std::filesystem;
using testing::GetLibrary;
using testing::RunProgram;
using testing::RunResult;

// One run of the program: what it is given and how it must answer.
struct CliCase {
  // Must hold at least one entry, since the failure messages read args[0] and args.back().
  std::vector<std::string> args;
  int exit_code;
  std::string said;  // on standard output, or on standard error for exit code 2
};

// Exit code 2 means a refused command line: one line on standard error and nothing on standard
// output. The cases that exit with 0 are looked up in standard output instead.
TEST(CommandLine, ErrorsExitWithTwoAndOneLine) {
  const fs::path dir = testing::TestScratchDir("app-cli");
  // `missing` is not created here, so it stands for a script that cannot be opened, while `dir`
  // itself stands for a folder given where a file is wanted.
  for (const CliCase& c : std::vector<CliCase>{
           {{"--bogus"}, 2, ""},
           {{"--ini"}, 2, ""},
           {{"--audio", "loud"}, 2, ""},
           {{"--virtual-clock"}, 2, ""},
           {{"--script"}, 2, ""},
           {{"--script", (dir / "missing").string()}, 2, ""},
           {{"--screen-name", "Zolva:\t.x"}, 2, ""},
           {{"--screen-name", "Al"}, 2, ""},
           {{"tags"}, 2, ""},
           // Inputs without an end, or that are folders: one line at once.
           {{"--script", "/dev/zero"}, 2, "the script /dev/zero is longer than 4 MB"},
           {{"--script", dir.string()}, 2, "is a folder"},
           {{"--irc", "irc://127.0.0.1:1/room", "--irc-password-file", "/dev/zero"},
            2,
            "too long for a password"},
           {{"--irc", "irc://127.0.0.1:1/room", "--irc-password-file", dir.string()},
            2,
            "is a folder, not a file holding the password"},
           {{"--irc", "irc://127.0.0.1:1/room", "--irc-password", "secret"},
            2,
            "ZOLVA_IRC_PASSWORD or as the first line of --irc-password-file"},
           {{"--irc", "irc://127.0.0.1:1/room", "--screen-name", "Evil\r\n\x1b[2Jx"},
            2,
            "\"Evil   [2Jx\" is not an IRC nick"},
           {{"--help"}, 0, "--screen-name"},
           {{"--version"}, 0, "zolva-mp3-divo 1.0.0"},
       }) {
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = RunProgram(dir, c.args);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0];
    // /dev/zero never reaches an end, so a reader waiting for one would run on. The time is
    // compared after the run has returned: this reports a slow refusal but does not interrupt one.
    EXPECT_LT(seconds, 20) << c.args[0] << " " << c.args.back();
    if (c.exit_code == 2) {
      // A quoted argument must not break the line. In "Evil\r\n\x1b[2Jx" the carriage return, the
      // newline and the escape each become a space, which gives the three spaces in "Evil   [2Jx".
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      // A lone carriage return would not raise the newline count, so it is counted separately.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\r'), 0) << r.err;
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
      EXPECT_TRUE(r.out.empty());
    } else {
      EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    }
  }
}

TEST(CommandLine, TagsPrintsTheFiveFields) {
  const fs::path dir = testing::TestScratchDir("app-cli");
  const fs::path mp3 = GetLibrary().dir / "beta.mp3";
  const RunResult r = RunProgram(dir, {"tags", mp3.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Each line is searched for by itself, so neither order nor indentation is checked here; the
  // next test compares the whole output.
  for (const std::string line : {"Title:   A Title", "Artist:  An Artist", "Album:   An Album",
                                 "Year:    1999", "Comment: A Comment"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  }
}

// Each file is reported on its own: one that cannot be read gets a line on
// stderr and the rest are printed; every character of a field shows.
TEST(CommandLine, TagsGoesOnPastFilesItCannotReadAndShowsEveryCharacter) {
  const fs::path dir = testing::TestScratchDir("app-cli");
  // An ID3v1 tag built field by field: 3 bytes of mark, 30 each of title, artist and album, 4 of
  // year, 30 of comment and 1 of genre, 128 in all. Changing a text means changing its padding
  // too, or the later fields shift.
  std::string tag = "TAG";
  // The length 3 is needed: built from the bare literal, the string would end at the zero byte and
  // lose the B. The padding after B is dropped from the output, the zero byte inside is shown.
  tag += std::string("A\0B", 3) + std::string(27, ' ');  // title
  tag += std::string(30, '\0');                          // artist
  tag += "Album\x01\x7F" + std::string(23, ' ');         // album
  tag += "1999";
  // These 24 spaces are not at the field's end, as the zero byte and the track number follow, so
  // the report keeps them and shows both bytes as escapes.
  tag += "Note" + std::string(24, ' ') + std::string(1, '\0') + "\x05";  // v1.1 track 5
  tag += '\x0C';                                                         // genre
  std::ofstream(dir / "odd.mp3", std::ios::binary) << tag;
  ASSERT_EQ(fs::file_size(dir / "odd.mp3"), 128u);
  // Opening a FIFO to read normally blocks until a writer comes, and none does here, so the
  // program has to turn it down without waiting.
  ASSERT_EQ(::mkfifo((dir / "fifo.mp3").c_str(), 0600), 0);
  // A link to itself: resolving it fails however often it is followed.
  fs::create_symlink("loop.mp3", dir / "loop.mp3");
  // 304 characters, beyond the 255 bytes that the usual Linux file systems allow for one name.
  const std::string long_name = (dir / (std::string(300, 'n') + ".mp3")).string();
  // The readable file comes last, so its report shows that the four failures before it did not end
  // the run.
  const RunResult r =
      RunProgram(dir, {"tags", (dir / "fifo.mp3").string(), (dir / "loop.mp3").string(), long_name,
                       dir.string(), (dir / "odd.mp3").string()});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  // One line each for the FIFO, the link, the long name and the folder.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 4) << r.err;
  EXPECT_EQ(r.err.find((dir / "fifo.mp3").string() + ": cannot read: "), 0u) << r.err;
  // Equality, not a search: the files that failed must leave nothing on standard output.
  EXPECT_EQ(r.out,
            (dir / "odd.mp3").string() +
                "\n"
                "  Title:   A\\0B\n"
                "  Artist:  \n"  // all padding
                "  Album:   Album\\x01\\x7F\n"
                "  Year:    1999\n"
                "  Comment: Note" +
                std::string(24, ' ') + "\\0\\x05\n");
}

// The program's --diagnose run from `exe` as `user` (empty: as we are) with
// only `env`: its "settings file:" line, or why there is none.
std::string SettingsFileLine(const fs::path& exe, const std::string& user,
                             const std::vector<std::string>& env, const fs::path& out) {
  uid_t uid = 0;
  gid_t gid = 0;
  if (!user.empty()) {
    // Looked up before the fork, and the ids are copied out because the entry lives in storage
    // that a later lookup may reuse.
    const passwd* entry = ::getpwnam(user.c_str());
    if (entry == nullptr) return "no user " + user;
    uid = entry->pw_uid;
    gid = entry->pw_gid;
  }
  std::vector<char*> args;
  // Keeps the characters alive that args[0] points to until execve has run.
  const std::string program = exe.string();
  for (const char* a :
       {program.c_str(), "--diagnose", "--audio", "null", "--cd-device", "/nonexistent"}) {
    args.push_back(const_cast<char*>(a));
  }
  args.push_back(nullptr);
  std::vector<char*> environment;
  // By reference: the pointers must lead into the caller's strings, as a copy made for each turn
  // would be gone by the time of execve.
  for (const std::string& e : env) environment.push_back(const_cast<char*>(e.c_str()));
  environment.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Opened before the ids are dropped, since the other user may not be allowed to create files
    // in this folder.
    if (!std::freopen(out.c_str(), "w", stdout)) _exit(126);
    // The order matters: once setuid has given up root, the groups could no longer be changed. A
    // failure at any of the three ends the child, so the program is not run with more rights than
    // the case asks for.
    if (!user.empty() &&
        (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) {
      _exit(126);
    }
    ::execve(args[0], args.data(), environment.data());
    // Reached only when execve fails. _exit leaves alone the output buffers and exit handlers
    // inherited from the test process.
    _exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const std::string text = testing::ReadAll(out);
  const std::size_t at = text.find("settings file: ");
  // The status is waitpid's raw value, not the exit code: 126 from the child shows as 32256 and
  // 127 as 32512.
  if (at == std::string::npos) return "no report (status " + std::to_string(status) + ")";
  // Skips the 15 characters of "settings file: " and stops at the next space: "settings file:
  // /a/mp3.ini (found)" gives "/a/mp3.ini". The paths used here must therefore hold no space.
  return text.substr(at + 15, text.find(' ', at + 15) - at - 15);
}

// Where mp3.ini goes when --ini does not say: beside the program only in a
// folder the user owns and may write by its mode (root may write anywhere),
// else in the configuration folder, found from the password database when
// HOME is not set.
TEST(CommandLine, SettingsGoBesideTheProgramOnlyInTheUsersFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to set up folders of two owners";
  const fs::path dir = testing::TestScratchDir("app-paths");
  // This pointer stays in use through the loop although SettingsFileLine looks users up again: the
  // only name it looks up is the same one. A case with another user would need the ids copied
  // first.
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const std::string nobody_home = nobody->pw_dir;
  // The user nobody must reach the scratch folder.
  bool reachable = true;
  // One folder on the way up without search permission for others, such as mode 0700, is enough to
  // keep the user out.
  for (fs::path p = dir; p != p.root_path(); p = p.parent_path()) {
    struct stat st {};
    reachable = reachable && ::stat(p.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) != 0;
  }
  ::chmod(dir.c_str(), 0755);
  // The first case has root refuse a 0555 folder it could in fact write to, so the mode bits
  // decide. "user-roots" is the reverse: mode 0777 lets nobody write there, but the folder is
  // root's, so the settings go to the configuration folder.
  const struct {
    const char* name;
    const char* user;    // empty: root
    mode_t mode;         // of the program's folder
    bool nobody_owns;    // the program's folder; else root does
    bool home;           // HOME set to dir/NAME-home
    std::string expect;  // relative to dir, or absolute
  } cases[] = {
      {"root-0555", "", 0555, false, true, "root-0555-home/.config/zolva-mp3-divo/mp3.ini"},
      {"root-0755", "", 0755, false, true, "root-0755/mp3.ini"},
      {"user-own", "nobody", 0755, true, true, "user-own/mp3.ini"},
      {"user-roots", "nobody", 0777, false, true, "user-roots-home/.config/zolva-mp3-divo/mp3.ini"},
      {"user-no-home", "nobody", 0755, false, false,
       nobody_home + "/.config/zolva-mp3-divo/mp3.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.user != '\0' && !reachable) {
      std::printf("%s: the scratch folder is out of nobody's reach here; not run\n", c.name);
      continue;
    }
    const fs::path folder = dir / c.name;
    const fs::path home = dir / (std::string(c.name) + "-home");
    fs::create_directories(folder);
    fs::create_directories(home);
    // A hard link cannot cross file systems. The error_code keeps that from throwing, and a copy
    // is made instead.
    std::error_code linked;
    fs::create_hard_link(ZOLVA_PROGRAM, folder / "zolva-mp3-divo", linked);
    if (linked) fs::copy_file(ZOLVA_PROGRAM, folder / "zolva-mp3-divo");
    if (c.nobody_owns) {
      ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    if (*c.user != '\0') {
      ASSERT_EQ(::chown(home.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    // Sets the mode exactly, where the one given by create_directories depends on the umask.
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    // The whole environment of the run, so the HOME of whoever runs the tests cannot reach the
    // program.
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    if (c.home) env.push_back("HOME=" + home.string());
    const std::string line = SettingsFileLine(folder / "zolva-mp3-divo", c.user, env,
                                              dir / (std::string(c.name) + ".txt"));
    const std::string expect = c.expect.front() == '/' ? c.expect : (dir / c.expect).string();
    EXPECT_EQ(line, expect);
    // Naming the place must not create the file.
    EXPECT_FALSE(fs::exists(folder / "mp3.ini"));
    ::chmod(folder.c_str(), 0755);
  }
}

TEST(CommandLine, DiagnoseReportsWithoutWindowsAndTellsIfCommandsCanBeServed) {
  const fs::path dir = testing::TestScratchDir("app-diagnose");
  const testing::Library library = GetLibrary();
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::vector<std::string> lines;
  };
  // Only the case with no screen name exits with 1. A settings path that is a folder and a missing
  // disc image are reported, yet still give 0, as commands could be served.
  const Case cases[] = {
      {{"--ini", library.ini.string(), "--cd-device", library.cue.string(), "--audio", "null"},
       0,
       {"chat client: built in (the program's own simulated client: nothing to start)\n",
        "screen name: ZolvaUser\n", "chat room: \"Lobby\"\n", "entry box: found\n",
        "transcript: found\n", "settings file: " + library.ini.string() + " (found)\n",
        "music folder: " + library.dir.string() + " (exists)\n", "MP3 files: 3\n",
        "audio output: silent\n", "CD: " + library.cue.string() + ", disc in ("}},
      // No one signed on: nothing would be recognised as the user's own line.
      {{"--screen-name", "", "--ini", (dir / "none.ini").string(), "--audio", "wav:x.wav"},
       1,
       {"screen name: (none)\n", "settings file: " + (dir / "none.ini").string() + " (missing)\n",
        "music folder: not set; the current folder is listed: ",
        "MP3 files: 0; set a music folder with `.dir FOLDER` in the room\n",
        "audio output: WAV file x.wav\n"}},
      // A folder named as the settings file, a disc image that is not there.
      {{"--ini", dir.string(), "--cd-device", (dir / "none.cue").string(), "--audio", "null"},
       0,
       {"settings file: " + dir.string() + " (a folder, not a file)\n",
        "CD: " + (dir / "none.cue").string() + " ("}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--diagnose"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = RunProgram(dir, args);
    // Adds the full report to a failure of any check below in this turn.
    SCOPED_TRACE(r.out);
    EXPECT_EQ(r.exit_code, c.exit_code);
    for (const std::string& line : c.lines) EXPECT_NE(r.out.find(line), std::string::npos) << line;
    EXPECT_EQ(r.out.find("{\""), std::string::npos);  // no trace: the program did not run
  }
}

}  // namespace
}  // namespace zolva
