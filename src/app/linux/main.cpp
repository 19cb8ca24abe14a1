// The program on Linux: the composition root. It alone picks the backends:
// the simulated chat client stands in for the real one, the windows are FLTK
// windows when there is a display and state only otherwise, and the terminal
// or an FLTK window shows the chat room.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/artwork.h"
#include "app/date_posix/posix_short_date.h"
#include "app/diagnose_posix/diagnose_posix.h"
#include "app/fltk/fltk_chat_window.h"
#include "app/fltk/fltk_toolkit.h"
#include "app/headless/headless_toolkit.h"
#include "app/irc_diagnose.h"
#include "app/irc_options.h"
#include "app/linux/console_input.h"
#include "app/program.h"
#include "app/script.h"
#include "app/tags_command.h"
#include "app/terminal_room.h"
#include "app/trace.h"
#include "chatroom/irc/irc_room.h"
#include "chatroom/screen_name.h"
#include "chatroom/simulated/simulated_aol.h"
#include "chatroom/simulated/transcript.h"
#include "playback/audio_choice.h"
#include "playback/cdio/cdio_player.h"
#include "playback/player_engine.h"
#include "playback/players.h"
#include "settings/ini/ini_profile_store.h"
#include "settings/instance_lock.h"
#include "util/clock.h"
#include "util/event_loop.h"

namespace zolva {
namespace {

constexpr char kVersion[] = "zolva-mp3-divo 1.0.0";
constexpr char16_t kRoomName[] = u"Lobby";

struct Options {
  std::string ini;
  std::optional<std::string> audio;  // default: auto, or null for a script
  std::string cd_device;
  std::string screen_name = "ZolvaUser";
  bool headless = false;
  std::string script;
  bool virtual_clock = false;
  std::vector<std::string> tag_files;
  bool tags = false;
  bool diagnose = false;
  IrcCommandLine irc;
};

std::filesystem::path ProgramDirectory() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::filesystem::current_path();
  return exe.parent_path();
}

// The program's clock as the playback thread reads it too. On a virtual clock
// a step forward waits until a paced player has written all it plays by then,
// so a run's WAV file is the same bytes every time.
class PacedClock final : public Clock {
 public:
  explicit PacedClock(std::unique_ptr<Clock> inner) : inner_(std::move(inner)) {}
  double Now() const override { return inner_->IsVirtual() ? now_.load() : inner_->Now(); }
  bool IsVirtual() const override { return inner_->IsVirtual(); }
  void AdvanceTo(double t) override {
    inner_->AdvanceTo(t);
    now_ = inner_->Now();
    for (const PlayerEngine* player : players_) {
      while (!player->SettledAt(now_)) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  void Pace(PlayerEngine& player) {
    player.PaceBy([this] { return Now(); }, IsVirtual());
    players_.push_back(&player);
  }

 private:
  const std::unique_ptr<Clock> inner_;
  std::atomic<double> now_{0.0};
  std::vector<PlayerEngine*> players_;
};

std::optional<std::string> ReadScript(const std::string& name) {
  std::ostringstream text;
  if (name == "-") {
    text << std::cin.rdbuf();
    return text.str();
  }
  std::ifstream file(name, std::ios::binary);
  if (!file) return std::nullopt;
  text << file.rdbuf();
  return text.str();
}

int Run(const Options& options) {
  if (options.diagnose) {
    if (options.irc.given()) {
      std::string problem;
      const auto settings = IrcSettingsFrom(options.irc, options.screen_name, problem);
      if (!settings) {
        std::cerr << "zolva-mp3-divo: " << problem << "\n";
        return 2;
      }
      // The room is the channel: the simulated client's lines do not apply.
      const int rest =
          DiagnoseOnPosix({options.ini.empty() ? ProgramDirectory() / "mp3.ini"
                                               : std::filesystem::path(options.ini),
                           Text(), kRoomName, options.cd_device,
                           options.audio ? *AudioChoice::Parse(*options.audio) : AudioChoice{},
                           /*chat_client=*/false},
                          std::cout);
      return DiagnoseIrc(*settings, std::cout) && rest == 0 ? 0 : 1;
    }
    return DiagnoseOnPosix(
        {options.ini.empty() ? ProgramDirectory() / "mp3.ini" : std::filesystem::path(options.ini),
         FromUtf8(options.screen_name), kRoomName, options.cd_device,
         options.audio ? *AudioChoice::Parse(*options.audio) : AudioChoice{}},
        std::cout);
  }
  const bool scripted = !options.script.empty();
  std::optional<std::vector<ScriptStep>> script_steps;
  if (scripted) {
    const auto text = ReadScript(options.script);
    if (!text) {
      std::cerr << "zolva-mp3-divo: cannot read the script " << options.script << "\n";
      return 2;
    }
    ScriptParse parsed = ParseScript(*text);
    if (!parsed.error.empty()) {
      std::cerr << "zolva-mp3-divo: script " << parsed.error << "\n";
      return 2;
    }
    script_steps = std::move(parsed.steps);
  }

  AudioChoice audio;
  if (options.audio) {
    audio = *AudioChoice::Parse(*options.audio);
  } else if (scripted) {
    audio.kind = AudioChoice::Kind::kNull;  // a script runs silent unless told otherwise
  }

  const std::filesystem::path ini_path =
      options.ini.empty() ? ProgramDirectory() / "mp3.ini" : std::filesystem::path(options.ini);
  // Before anything shows or is typed into the room.
  const InstanceLock instance(ini_path);
  if (!instance.held()) {
    std::cerr << "zolva-mp3-divo: already running with the settings file " << ini_path.string()
              << "\n";
    return kAlreadyRunningExitCode;
  }

  std::unique_ptr<PacedClock> clock;
  if (options.virtual_clock) {
    clock = std::make_unique<PacedClock>(std::make_unique<VirtualClock>());
  } else {
    clock = std::make_unique<PacedClock>(std::make_unique<SteadyClock>());
  }
  std::optional<Trace> trace;
  if (scripted) trace.emplace(std::cout, *clock);

  const char* display = std::getenv("DISPLAY");
  const bool use_display = !scripted && !options.headless && display != nullptr && *display != '\0';

  // The players first, so that they are closed last, after every road to
  // the end: a WAV output then holds all that was played and its header.
  const Players players = MakePlayers(audio, options.cd_device);
  MediaPlayer* media = players.media.get();
  CdPlayer* cd = players.cd.get();
  // A file takes the audio as fast as it comes: the player keeps the pace.
  if (audio.kind == AudioChoice::Kind::kWav) {
    if (auto* engine = dynamic_cast<PlayerEngine*>(media)) clock->Pace(*engine);
    if (PlayerEngine* engine = CdioPlayerEngine(*cd)) clock->Pace(*engine);
  }
  IniProfileStore ini_store;
  ini_store.SetUnreadableListener([](const std::filesystem::path& file, const std::string& why) {
    std::cerr << "zolva-mp3-divo: cannot read the settings file " << file.string() << ": " << why
              << "\n";
  });
  ProfileStore* store = &ini_store;
  std::optional<TracingMediaPlayer> traced_media;
  std::optional<TracingCdPlayer> traced_cd;
  std::optional<TracingProfileStore> traced_store;
  if (trace) {
    media = &traced_media.emplace(*media, *trace);
    cd = &traced_cd.emplace(*cd, *trace);
    store = &traced_store.emplace(*store, *trace);
  }

  HeadlessToolkit headless;
  Toolkit* toolkit = &headless;
  std::unique_ptr<FltkToolkit> fltk;
  if (use_display) {
    fltk = std::make_unique<FltkToolkit>();
    toolkit = fltk.get();
  }
  std::optional<TracingToolkit> traced_toolkit;
  if (trace) toolkit = &traced_toolkit.emplace(*toolkit, *trace);

  EventLoop loop(*clock, toolkit->native_events());

  std::optional<IrcSettings> irc_settings;
  if (options.irc.given()) {
    std::string problem;
    irc_settings = IrcSettingsFrom(options.irc, options.screen_name, problem);
    if (!irc_settings) {
      std::cerr << "zolva-mp3-divo: " << problem << "\n";
      return 2;
    }
  }
  // On IRC the room shows the user under the nick while it is a screen name.
  const Text room_name = FromUtf8(options.screen_name);
  SimulatedAol aol(irc_settings && !IsScreenName(room_name) ? Text(u"ZolvaUser") : room_name);
  const WindowHandle room = aol.OpenRoom(kRoomName);
  WindowManager* windows = &aol;
  std::optional<TracingWindowManager> traced_windows;
  if (trace) windows = &traced_windows.emplace(aol, *trace);

  std::optional<ScriptedRun> scripted_run;  // made after the program
  std::optional<TerminalRoom> terminal;
  if (!scripted && !use_display) terminal.emplace(std::cout, isatty(STDOUT_FILENO) != 0);
  std::unique_ptr<FltkChatWindow> chat_window;
  if (use_display) chat_window = std::make_unique<FltkChatWindow>(aol, room, loop);
  aol.SetLineListener(
      [&](WindowHandle, const Text& speaker, const Text& text, const std::vector<Colour>& colours) {
        if (scripted_run) scripted_run->OnRoomLine();
        if (trace) trace->Room(speaker, text);
        if (terminal) terminal->Print(speaker, text, colours);
        if (chat_window) chat_window->AddLine(speaker, text, colours);
      });

  std::optional<IrcRoom> irc;
  if (irc_settings) irc.emplace(aol, room, std::move(*irc_settings), loop, std::cerr);

  PosixShortDate date;
  Program program(PlatformParts{*toolkit, loop, *windows, *media, *cd, *store, ini_path, date,
                                Artwork{IntroPicture(), MainPicture(), OutroPicture()},
                                // A script's room changes only by what it says and
                                // what the program types, each told to the scanner.
                                /*room_watch_tells_all=*/scripted},
                  [&](EndHow how) {
                    if (trace) trace->End(how);
                  });
  Application& application = program.application();
  // The room hears what it always hears; the user at the terminal learns why.
  program.file1().SetUnreadableListener([](const Text& dir, const std::string& why) {
    std::cerr << "zolva-mp3-divo: cannot read the music folder " << ToUtf8(dir) << ": " << why
              << "\n";
  });
  // Closing the room window closes the stand-in chat client: the program
  // has no room left to serve and ends with it.
  if (chat_window) chat_window->SetCloseHandler([&application] { application.EndAtOnce(); });
  // "/quit" ends it as the "X" button does; the link's end sends the QUIT.
  if (irc) irc->SetQuitHandler([&application] { application.EndAtOnce(); });

  if (script_steps) {
    scripted_run
        .emplace(std::move(*script_steps), program, loop,
                 [&](const Text& name, const Text& text) { aol.Say(room, name, text); })
        .Start();
  }
  // Typed lines are said by the signed-on user; Ctrl-C, and the end of what
  // is typed (Ctrl-D), end the program at once, as the "X" button does.
  const Text name = FromUtf8(options.screen_name);
  ConsoleInput console(
      loop,
      terminal ? ConsoleInput::LineHandler([&](const std::string& line) {
        if (irc) {
          irc->Type(FromUtf8(line));
        } else {
          aol.Say(room, name, FromUtf8(line));
        }
      })
               : nullptr,
      [&application] { application.EndAtOnce(); },
      [](std::string_view start) {
        // Up to its last ASCII byte the start decodes as the
        // whole line does.
        std::size_t end = start.size();
        while (end > 0 && static_cast<unsigned char>(start[end - 1]) >= 0x80) {
          --end;
        }
        return SaidLineSettledBy(FromUtf8(start.substr(0, end)));
      });

  program.Run();
  return 0;
}

// Whatever went to standard output (the trace, tags, the report, help) must
// have arrived: a full disk or a closed pipe is said, and the exit is not 0.
int Finished(int code) {
  std::cout.flush();
  if (std::cout) return code;
  std::cerr << "zolva-mp3-divo: cannot write to standard output\n";
  return code == 0 ? 1 : code;
}

// What ran out, for a failure the program cannot go on from: one line, not
// the runtime's abort.
std::string WhatRanOut(const std::system_error& e) {
  const int code = e.code().value();
  if (e.code().category() == std::generic_category() ||
      e.code().category() == std::system_category()) {
    if (code == EMFILE || code == ENFILE)
      return "out of file descriptors (" + std::string(e.what()) + ")";
    if (code == ENOMEM || code == EAGAIN)
      return "out of memory or threads (" + std::string(e.what()) + ")";
  }
  return e.what();
}

}  // namespace

// The program from its arguments to its exit code.
int Main(int argc, char** argv);

}  // namespace zolva

int main(int argc, char** argv) {
  try {
    return zolva::Main(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("zolva-mp3-divo: out of memory\n", stderr);
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "zolva-mp3-divo: %s\n", zolva::WhatRanOut(e).c_str());
  }
  return 1;
}

int zolva::Main(int argc, char** argv) {
  zolva::ConsoleInput::HoldInterrupts();
  zolva::QuietenCdLibraryLog();
  using zolva::Options;
  Options options;
  CLI::App cli{"Zolva MP3 D-Ivo: plays MP3s and CDs on chat commands in the (simulated) chat room",
               "zolva-mp3-divo"};
  cli.set_version_flag("--version", zolva::kVersion);
  cli.add_option("--ini", options.ini, "settings file (default: mp3.ini beside the program)")
      ->type_name("FILE");
  cli.add_option("--audio", options.audio, "audio output (default auto; scripts: null)")
      ->type_name("auto|null|wav:FILE")
      ->check([](const std::string& value) {
        return zolva::AudioChoice::Parse(value) ? std::string() : "expected auto, null or wav:FILE";
      });
  cli.add_option("--cd-device", options.cd_device, "CD drive or .cue image (default: the drive)")
      ->type_name("DEV");
  cli.add_option("--screen-name", options.screen_name,
                 "screen name of the simulated chat client's user (default ZolvaUser)")
      ->type_name("NAME");
  cli.add_flag("--headless", options.headless, "no windows; the terminal is the chat room");
  cli.add_option("--script", options.script,
                 "run FILE (- for standard input) headless, JSON Lines trace on stdout")
      ->type_name("FILE|-");
  cli.add_flag("--virtual-clock", options.virtual_clock,
               "with --script: waits take no real time; runs repeat exactly");
  cli.add_flag("--diagnose", options.diagnose,
               "report on the chat client, settings, music folder, audio and CD; no windows");
  zolva::AddIrcOptions(cli, options.irc);
  CLI::App* tags = cli.add_subcommand("tags", "print the tag fields of MP3 files");
  tags->add_option("FILE", options.tag_files, "MP3 files")->required();
  try {
    cli.parse(argc, argv);
    if (options.virtual_clock && options.script.empty()) {
      throw CLI::ValidationError("--virtual-clock", "needs --script");
    }
    // An IRC nick follows the server's rules, checked with the link's settings.
    if (!options.irc.given()) {
      const std::string problem = zolva::ScreenNameProblem(options.screen_name);
      if (!problem.empty()) throw CLI::ValidationError("--screen-name", problem);
    }
  } catch (const CLI::CallForHelp& e) {
    return zolva::Finished(cli.exit(e));
  } catch (const CLI::CallForVersion& e) {
    return zolva::Finished(cli.exit(e));
  } catch (const CLI::ParseError& e) {
    std::string message = e.what();
    for (char& c : message) {
      if (c == '\n') c = ' ';
    }
    std::cerr << "zolva-mp3-divo: " << message << " (see --help)\n";
    return 2;
  }
  if (tags->parsed()) {
    return zolva::Finished(zolva::RunTags(options.tag_files, std::cout, std::cerr));
  }
  return zolva::Finished(zolva::Run(options));
}
