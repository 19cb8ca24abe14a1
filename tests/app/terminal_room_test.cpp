// The terminal room: the real binary headless, its room typed on standard
// input.
#include "app/terminal_room.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chatroom/irc/irc_text.h"
#include "common/scratch_dir.h"
#include "program_run.h"

namespace zolva {
namespace {

namespace fs = std::filesystem;
using testing::GetLibrary;
using testing::Quote;
using testing::ReadAll;
using testing::WavData;

// The terminal room: 2,000 lines pasted at once are each answered, though
// the room keeps only 500 lines.
TEST(TerminalRoom, EveryPastedLineIsAnswered) {
  const fs::path dir = testing::TestScratchDir("app-terminal");
  fs::copy_file(GetLibrary().ini, dir / "mp3.ini");
  {
    std::ofstream paste(dir / "paste.txt");
    for (int i = 0; i < 2000; ++i) paste << ".sup x\n";
  }
  // Typed once the main window is up (after the 2.5 s intro), then ".exit".
  const std::string command = "(sleep 4; cat " + Quote((dir / "paste.txt").string()) +
                              "; sleep 4; echo .exit) | env -u DISPLAY " + Quote(ZOLVA_PROGRAM) +
                              " --headless --audio null --ini " +
                              Quote((dir / "mp3.ini").string()) + " >" +
                              Quote((dir / "out").string()) + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string out = ReadAll(dir / "out");
  int answered = 0;
  for (std::size_t at = out.find("x Sup Dawg"); at != std::string::npos;
       at = out.find("x Sup Dawg", at + 1)) {
    ++answered;
  }
  EXPECT_EQ(answered, 2000);
}

// Ctrl-C in the terminal room ends the program the orderly way too.
TEST(TerminalRoom, InterruptClosesTheOutputs) {
  const fs::path dir = testing::TestScratchDir("app-terminal");
  fs::copy_file(GetLibrary().ini, dir / "mp3.ini");
  const fs::path wav = dir / "played.wav";
  const std::string command =
      "cd " + Quote(dir.string()) + " && rm -f in && mkfifo in && { " + Quote(ZOLVA_PROGRAM) +
      " --headless --ini mp3.ini --audio wav:played.wav <in >out 2>err & p=$!; exec 3>in;"
      " sleep 3.5; echo '.play beta' >&3; sleep 1; kill -INT $p; wait $p; }";
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadAll(dir / "err");
  const std::optional<std::string> played = WavData(wav);
  ASSERT_TRUE(played) << ReadAll(dir / "out");
  EXPECT_GT(played->size(), 0u);
}

TEST(TerminalRoom, ColoursFollowTheTerminal) {
  const struct {
    bool is_terminal;
    const char* term;
    const char* colorterm;
    bool in_tmux;
    TerminalColours want;
  } kCases[] = {
      {false, "xterm-256color", "truecolor", false, TerminalColours::kNone},
      {true, "dumb", "", false, TerminalColours::kNone},
      {true, "", "", false, TerminalColours::kNone},
      {true, "xterm", "", false, TerminalColours::kThemed},
      {true, "linux", "", false, TerminalColours::kThemed},
      {true, "xterm-256color", "", false, TerminalColours::k256},
      {true, "xterm-256color", "truecolor", false, TerminalColours::kDirect},
      {true, "xterm-direct", "", false, TerminalColours::kDirect},
      // tmux and screen downgrade 24-bit colour: COLORTERM passed through
      // from the outer terminal is not trusted there.
      {true, "screen", "truecolor", true, TerminalColours::k256},
      {true, "tmux-256color", "truecolor", true, TerminalColours::k256},
      {true, "screen-256color", "24bit", false, TerminalColours::k256},
      {true, "screen", "", false, TerminalColours::kThemed},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(TerminalColoursFor(c.is_terminal, c.term, c.colorterm, c.in_tmux), c.want)
        << c.term << " " << c.colorterm << " " << c.in_tmux;
  }
}

// The 256-colour terminal colour of an SGR code's parameters at `k`, as RGB.
Colour Palette256(int index) {
  if (index >= 232) {
    const Colour grey = static_cast<Colour>(8 + 10 * (index - 232));
    return (grey << 16) | (grey << 8) | grey;
  }
  static constexpr Colour kLevels[] = {0, 95, 135, 175, 215, 255};
  const int cube = index - 16;
  return (kLevels[cube / 36] << 16) | (kLevels[(cube / 6) % 6] << 8) | kLevels[cube % 6];
}

// One captured line (tmux capture-pane -e) as what each character shows.
struct Shown {
  std::string text;              // without the escapes
  std::vector<long> foreground;  // per byte of text: RGB, -1 the terminal's own
  std::vector<bool> bold;
  bool background = false;  // any background set at all
  bool themed = false;      // any of the 16 themed colours
};
Shown Read(const std::string& line) {
  Shown shown;
  long fg = -1;
  bool bold = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      const std::size_t end = line.find('m', i + 2);
      if (end == std::string::npos) break;
      std::vector<int> p;
      std::stringstream in(line.substr(i + 2, end - i - 2));
      for (std::string n; std::getline(in, n, ';');) p.push_back(n.empty() ? 0 : std::stoi(n));
      if (p.empty()) p.push_back(0);
      for (std::size_t k = 0; k < p.size(); ++k) {
        if (p[k] == 0) {
          fg = -1;
          bold = false;
        } else if (p[k] == 1) {
          bold = true;
        } else if (p[k] == 22) {
          bold = false;
        } else if (p[k] == 39) {
          fg = -1;
        } else if (p[k] == 38 && k + 2 < p.size() && p[k + 1] == 5) {
          fg = p[k + 2] < 16 ? (shown.themed = true, -1) : static_cast<long>(Palette256(p[k + 2]));
          k += 2;
        } else if (p[k] == 38 && k + 4 < p.size() && p[k + 1] == 2) {
          fg = (p[k + 2] << 16) | (p[k + 3] << 8) | p[k + 4];
          k += 4;
        } else if ((p[k] >= 40 && p[k] <= 48) || (p[k] >= 100 && p[k] <= 107)) {
          shown.background = true;
        } else if ((p[k] >= 30 && p[k] <= 37) || (p[k] >= 90 && p[k] <= 97)) {
          shown.themed = true;
        }
      }
      i = end;
      continue;
    }
    shown.text += line[i];
    shown.foreground.push_back(fg);
    shown.bold.push_back(bold);
  }
  return shown;
}

// The terminal room as tmux shows it, inside tmux with its own TERM and
// outside with a plain 16-colour, a 256-colour and a 24-bit terminal's: no
// background painted, the speaker's name bold in the terminal's own colour,
// every colour readable on black and on white, and the fade kept where the
// terminal has the colours for it.
TEST(TerminalRoom, ReadableInTmuxAndPlainTerminals) {
  const fs::path dir = testing::TestScratchDir("app-terminal");
  const std::string socket = "zolva-room-" + std::to_string(getpid());
  auto tmux = [&](const std::string& args) {
    return std::system(("tmux -L " + socket + " " + args + " 2>/dev/null").c_str());
  };
  // The server and the programs in its panes end with the test, however it ends.
  struct EndServer {
    std::function<int(const std::string&)> tmux;
    ~EndServer() { tmux("kill-server"); }
  } end_server{tmux};
  auto capture = [&](const std::string& pane) {
    const fs::path file = dir / ("capture-" + pane);
    tmux("capture-pane -e -p -t " + pane + " > " + Quote(file.string()));
    return ReadAll(file);
  };
  const struct {
    const char* name;
    const char* env;  // as the program is started in its pane
    std::size_t least_colours;
  } kCases[] = {
      {"tmux", "", 2},  // tmux's own TERM (screen) and TMUX
      {"plain16", "env -u TMUX TERM=xterm COLORTERM=", 0},
      {"plain256", "env -u TMUX TERM=xterm-256color COLORTERM=", 2},
      {"direct", "env -u TMUX TERM=xterm-256color COLORTERM=truecolor", 2},
  };
  // Each pane runs a script of its own, with a settings file of its own (one
  // copy of the program runs per file).
  for (const auto& c : kCases) {
    const fs::path ini = dir / (std::string(c.name) + ".ini");
    fs::copy_file(GetLibrary().ini, ini, fs::copy_options::overwrite_existing);
    const fs::path script = dir / (std::string(c.name) + ".sh");
    std::ofstream(script) << c.env << " DISPLAY= " << Quote(ZOLVA_PROGRAM)
                          << " --headless --audio null --ini " << Quote(ini.string()) << "\n";
    const std::string run = " -n " + std::string(c.name) + " \"sh " + script.string() + "\"";
    ASSERT_EQ(tmux(&c == kCases ? "-f /dev/null new-session -d -s room -x 150 -y 12" + run
                                : "new-window -d -t room" + run),
              0);
  }
  for (const auto& c : kCases) {
    const std::string pane = std::string("room:") + c.name;
    // Said once the intro is over.
    for (int wait = 0;
         wait < 200 && Read(capture(pane)).text.find("Get it Here") == std::string::npos; ++wait) {
      usleep(100000);
    }
    sleep(1);  // the room takes lines once the load sequence is over
    tmux("send-keys -t " + pane + " .total Enter");
  }
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string pane = std::string("room:") + c.name;
    std::string screen;
    for (int wait = 0; wait < 200; ++wait) {
      screen = capture(pane);
      if (Read(screen).text.find("total mp3s") != std::string::npos) break;
      usleep(100000);
    }
    std::string line;
    std::istringstream lines(screen);
    while (std::getline(lines, line) && Read(line).text.find("total mp3s") == std::string::npos) {
    }
    const Shown shown = Read(line);
    ASSERT_NE(shown.text.find("total mp3s"), std::string::npos) << screen;
    EXPECT_FALSE(shown.background) << line;
    EXPECT_FALSE(shown.themed) << line;
    ASSERT_EQ(shown.text.rfind("ZolvaUser:", 0), 0u) << shown.text;
    for (std::size_t k = 0; k < 9; ++k) {
      EXPECT_TRUE(shown.bold[k]) << line;
      EXPECT_EQ(shown.foreground[k], -1) << "the terminal's own colour: " << line;
    }
    std::set<long> colours;
    for (std::size_t k = 10; k < shown.text.size(); ++k) {
      if (shown.text[k] == ' ') continue;
      // A faded line is coloured throughout, its dark middle too.
      EXPECT_EQ(shown.foreground[k] >= 0, c.least_colours > 0) << k << ": " << line;
      if (shown.foreground[k] < 0) continue;
      const auto rgb = static_cast<Colour>(shown.foreground[k]);
      colours.insert(shown.foreground[k]);
      EXPECT_GE(ContrastRatio(rgb, 0x000000), kMinIrcContrast) << std::hex << rgb;
      EXPECT_GE(ContrastRatio(rgb, 0xFFFFFF), kMinIrcContrast) << std::hex << rgb;
    }
    EXPECT_GE(colours.size(), c.least_colours) << line;
    if (c.least_colours == 0) {
      EXPECT_TRUE(colours.empty()) << line;
    }
  }
}

}  // namespace
}  // namespace zolva
