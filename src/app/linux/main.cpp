// The program on Linux: the composition root. It alone picks the backends:
// the simulated chat client stands in for the real one, the windows are FLTK
// windows when there is a display and state only otherwise, and the terminal
// or an FLTK window shows the chat room.
#include <pwd.h>
#include <sys/stat.h>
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
#include "app/command_line.h"
#include "app/date_posix/posix_short_date.h"
#include "app/desktop_player.h"
#include "app/diagnose_posix/diagnose_posix.h"
#include "app/fltk/fltk_chat_window.h"
#include "app/fltk/fltk_toolkit.h"
#include "app/headless/headless_toolkit.h"
#include "app/irc_diagnose.h"
#include "app/irc_options.h"
#include "app/linux/cli_options.h"
#include "app/linux/console_input.h"
#include "app/mpris/mpris_service.h"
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
#include "tags/taglib/taglib_fields.h"
#include "util/clock.h"
#include "util/descriptor_watch.h"
#include "util/event_loop.h"
#include "util/posix/poll_events.h"
#include "util/result.h"

namespace zolva {
namespace {

constexpr char16_t kRoomName[] = u"Lobby";

std::filesystem::path ProgramDirectory() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::filesystem::current_path();
  return exe.parent_path();
}

// Whether mp3.ini may live in the program's folder, as on Windows: a folder
// the user owns and may write, by its mode (root may write anywhere, so
// access() tells nothing for root), and for root never a folder of the
// system, where no package owns it.
bool IsUsersFolder(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != ::geteuid() || (st.st_mode & S_IWUSR) == 0) return false;
  if (access(folder.c_str(), W_OK) != 0) return false;  // a read-only mount
  if (st.st_uid != 0) return true;
  const std::string path = folder.lexically_normal().string();
  for (const std::string_view system : {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64",
                                        "/libx32", "/opt", "/etc", "/var", "/boot", "/snap"}) {
    if (path == system || path.starts_with(std::string(system) + "/")) return false;
  }
  return path != "/";
}

// The user's home: HOME, else the password database's entry.
std::filesystem::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  if (const passwd* entry = ::getpwuid(::geteuid());
      entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
    return entry->pw_dir;
  }
  return {};
}

// mp3.ini beside the program where that folder is the user's; an installed
// program's folder (/usr/bin) is not, so its settings live in the user's
// configuration folder instead.
std::filesystem::path DefaultIniPath() {
  const std::filesystem::path folder = ProgramDirectory();
  if (IsUsersFolder(folder)) return folder / "mp3.ini";
  std::filesystem::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  } else if (const std::filesystem::path home = HomeFolder(); !home.empty()) {
    config = home / ".config";
  } else {
    return folder / "mp3.ini";
  }
  std::error_code ignored;  // a folder that cannot be made is said when mp3.ini is written
  std::filesystem::create_directories(config / "zolva-mp3-divo", ignored);
  return config / "zolva-mp3-divo" / "mp3.ini";
}

// Whether descriptors `a` and `b` are the same terminal.
bool SameTerminal(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return isatty(a) == 1 && isatty(b) == 1 && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 &&
         sa.st_rdev == sb.st_rdev;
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

// The most bytes of a script: far more than any run's steps, and a bound
// for a device or pipe that never ends.
constexpr std::size_t kMaxScriptBytes = 4 << 20;

// The steps of --script, or why they cannot be run.
Result<std::vector<ScriptStep>> ReadScript(const std::string& name) {
  std::error_code error;
  if (name != "-" && std::filesystem::is_directory(name, error)) {
    return Failure{"the script " + name + " is a folder"};
  }
  std::ifstream file;
  if (name != "-") {
    file.open(name, std::ios::binary);
    if (!file) return Failure{"cannot read the script " + name};
  }
  std::istream& in = name == "-" ? std::cin : file;
  std::string text(kMaxScriptBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return Failure{"cannot read the script " + name};
  if (text.size() > kMaxScriptBytes) {
    return Failure{"the script " + name + " is longer than 4 MB"};
  }
  ScriptParse parsed = ParseScript(text);
  if (!parsed.error.empty()) return Failure{"script " + parsed.error};
  return std::move(parsed.steps);
}

// --audio, or `otherwise` when it is not given.
AudioChoice ChosenAudio(const CommandLine& options, AudioChoice otherwise) {
  return options.audio.empty() ? otherwise : *AudioChoice::Parse(options.audio);
}

// The report of --diagnose; on IRC the nick is not the chat client's user.
int Diagnose(const CommandLine& options, const std::filesystem::path& ini_path,
             const std::optional<IrcSettings>& irc) {
  // With --irc the room is the channel: the simulated client's lines do not apply.
  const int rest = DiagnoseOnPosix({ini_path, irc ? Text() : FromUtf8(options.screen_name),
                                    kRoomName, options.cd_device, ChosenAudio(options, {}),
                                    /*chat_client=*/!irc},
                                   std::cout);
  if (!irc) return rest;
  return DiagnoseIrc(*irc, std::cout) && rest == 0 ? 0 : 1;
}

// The parts of the Linux program, made in the order they depend on each
// other and ended in reverse: the players first, so that they are closed
// last, after every road to the end; a WAV output then holds all that was
// played and its header.
class LinuxProgram {
 public:
  LinuxProgram(const CommandLine& options, const std::filesystem::path& ini_path,
               std::optional<std::vector<ScriptStep>> script, std::optional<IrcSettings> irc);
  LinuxProgram(const LinuxProgram&) = delete;
  LinuxProgram& operator=(const LinuxProgram&) = delete;

  void Run() { program_->Run(); }

 private:
  void MakePlayersAndStore(const CommandLine& options);
  void MakeToolkit(bool use_display);
  void OpenRoom(const CommandLine& options, bool use_display, std::optional<IrcSettings> irc);
  void MakeProgram(const std::filesystem::path& ini_path,
                   std::optional<std::vector<ScriptStep>> script);
  void TakeTheConsole(const CommandLine& options);

  const bool scripted_;
  std::unique_ptr<PacedClock> clock_;
  std::optional<Trace> trace_;

  Players players_;
  IniProfileStore ini_store_;
  // What the program uses: the parts themselves, or their tracing wrappers.
  MediaPlayer* media_ = nullptr;
  CdPlayer* cd_ = nullptr;
  std::optional<PlayerWatch> watch_;
  ProfileStore* store_ = nullptr;
  std::optional<TracingMediaPlayer> traced_media_;
  std::optional<TracingCdPlayer> traced_cd_;
  std::optional<TracingProfileStore> traced_store_;

  HeadlessToolkit headless_;
  std::unique_ptr<FltkToolkit> fltk_;
  Toolkit* toolkit_ = nullptr;
  std::optional<TracingToolkit> traced_toolkit_;
  // What the loop waits on without a toolkit of its own; the descriptors
  // the loop waits on either way.
  std::optional<PollEvents> poll_events_;
  DescriptorWatch* fds_ = nullptr;
  std::optional<EventLoop> loop_;

  std::optional<SimulatedAol> aol_;
  WindowHandle room_{};
  WindowManager* windows_ = nullptr;
  std::optional<TracingWindowManager> traced_windows_;
  std::optional<ScriptedRun> scripted_run_;  // made after the program
  std::optional<TerminalRoom> terminal_;
  std::unique_ptr<FltkChatWindow> chat_window_;
  std::optional<IrcRoom> irc_;

  PosixShortDate date_;
  std::optional<Program> program_;
  std::optional<DesktopPlayer> desktop_;
  std::optional<MprisService> mpris_;
  std::optional<ConsoleInput> console_;
};

LinuxProgram::LinuxProgram(const CommandLine& options, const std::filesystem::path& ini_path,
                           std::optional<std::vector<ScriptStep>> script,
                           std::optional<IrcSettings> irc)
    : scripted_(script.has_value()),
      clock_(std::make_unique<PacedClock>(
          options.virtual_clock ? std::unique_ptr<Clock>(std::make_unique<VirtualClock>())
                                : std::make_unique<SteadyClock>())) {
  if (scripted_) trace_.emplace(std::cout, *clock_);
  const char* display = std::getenv("DISPLAY");
  const bool use_display =
      !scripted_ && !options.headless && display != nullptr && *display != '\0';
  MakePlayersAndStore(options);
  MakeToolkit(use_display);
  NativeEvents* native = toolkit_->native_events();
  if (fltk_) {
    fds_ = fltk_.get();
  } else {
    native = &poll_events_.emplace();
    fds_ = &*poll_events_;
  }
  loop_.emplace(*clock_, native);
  OpenRoom(options, use_display, std::move(irc));
  MakeProgram(ini_path, std::move(script));
  // A run on the virtual clock repeats exactly: no key from outside reaches it.
  if (!options.virtual_clock) {
    desktop_.emplace(*watch_, program_->application(), *loop_);
    mpris_.emplace(*desktop_, *loop_, *fds_, std::cerr);
  }
  TakeTheConsole(options);
}

void LinuxProgram::MakePlayersAndStore(const CommandLine& options) {
  AudioChoice silent;
  silent.kind = AudioChoice::Kind::kNull;  // a script runs silent unless told otherwise
  const AudioChoice audio = ChosenAudio(options, scripted_ ? silent : AudioChoice{});
  players_ = MakePlayers(audio, options.cd_device);
  media_ = players_.media.get();
  cd_ = players_.cd.get();
  // A file takes the audio as fast as it comes: the player keeps the pace.
  if (audio.kind == AudioChoice::Kind::kWav) {
    if (auto* engine = dynamic_cast<PlayerEngine*>(media_)) clock_->Pace(*engine);
    if (PlayerEngine* engine = CdioPlayerEngine(*cd_)) clock_->Pace(*engine);
  }
  // The desktop's media controls watch the players from under the trace.
  watch_.emplace(*media_, *cd_, dynamic_cast<PlayerEngine*>(media_), CdioPlayerEngine(*cd_),
                 *clock_, ReadId3v2Fields);
  media_ = &watch_->media();
  cd_ = &watch_->cd();
  ini_store_.SetUnreadableListener([](const std::filesystem::path& file, const std::string& why) {
    std::cerr << "zolva-mp3-divo: cannot read the settings file " << file.string() << ": " << why
              << "\n";
  });
  store_ = &ini_store_;
  if (trace_) {
    media_ = &traced_media_.emplace(*media_, *trace_);
    cd_ = &traced_cd_.emplace(*cd_, *trace_);
    store_ = &traced_store_.emplace(*store_, *trace_);
  }
}

void LinuxProgram::MakeToolkit(bool use_display) {
  toolkit_ = &headless_;
  if (use_display) {
    fltk_ = std::make_unique<FltkToolkit>();
    toolkit_ = fltk_.get();
  }
  if (trace_) toolkit_ = &traced_toolkit_.emplace(*toolkit_, *trace_);
}

// The simulated chat client's room, shown by the terminal or a window, and
// on IRC the channel behind it.
void LinuxProgram::OpenRoom(const CommandLine& options, bool use_display,
                            std::optional<IrcSettings> irc) {
  // On IRC the room shows the user under the nick while it is a screen name.
  const Text room_name = FromUtf8(options.screen_name);
  aol_.emplace(irc && !IsScreenName(room_name) ? Text(u"ZolvaUser") : room_name);
  room_ = aol_->OpenRoom(kRoomName);
  windows_ = &*aol_;
  if (trace_) windows_ = &traced_windows_.emplace(*aol_, *trace_);

  if (!scripted_ && !use_display) {
    auto env = [](const char* name) {
      const char* value = std::getenv(name);
      return std::string_view(value != nullptr ? value : "");
    };
    terminal_.emplace(std::cout,
                      TerminalColoursFor(isatty(STDOUT_FILENO) != 0, env("TERM"), env("COLORTERM"),
                                         !env("TMUX").empty()),
                      *loop_);
  }
  if (use_display) {
    // On IRC the window is the channel's (ASCII around it: FLTK also puts the
    // title into the Latin-1 WM_NAME).
    const Text title =
        irc ? FromUtf8(irc->address.channel + " on " + irc->address.host + " - " + kProgramTitle)
            : Text();
    chat_window_ = std::make_unique<FltkChatWindow>(*aol_, room_, *loop_, title);
  }
  aol_->SetLineListener([this](WindowHandle, const Text& speaker, const Text& text,
                               const std::vector<Colour>& colours) {
    if (scripted_run_) scripted_run_->OnRoomLine();
    if (trace_) trace_->Room(speaker, text);
    if (terminal_) terminal_->Print(speaker, text, colours);
    if (chat_window_) chat_window_->AddLine(speaker, text, colours);
  });
  if (irc) {
    irc_.emplace(*aol_, room_, std::move(*irc), *loop_, std::cerr);
    if (terminal_ && SameTerminal(STDOUT_FILENO, STDERR_FILENO)) {
      irc_->SetReports(IrcRoom::Reports::kToRoomAlone);
    }
  }
}

void LinuxProgram::MakeProgram(const std::filesystem::path& ini_path,
                               std::optional<std::vector<ScriptStep>> script) {
  program_.emplace(PlatformParts{*toolkit_, *loop_, *windows_, *media_, *cd_, *store_, ini_path,
                                 date_, Artwork{IntroPicture(), MainPicture(), OutroPicture()},
                                 // The simulated client's room changes only by what
                                 // is said in it (a script, the console, the channel)
                                 // and what the program types, each told to the
                                 // scanner; no room opens on top of it.
                                 /*room_watch_tells_all=*/true},
                   [this](EndHow how) {
                     if (trace_) trace_->End(how);
                   });
  Application& application = program_->application();
  // A music folder that lists nothing is said to the user alone, not the chat.
  if (!scripted_) {
    application.SetUserNotice([this](const Text& text) {
      aol_->SayShown(room_, Text(), {text, {}, {}});
    });
  }
  // The room hears what it always hears; the user at the terminal learns why.
  program_->file1().SetUnreadableListener([](const Text& dir, const std::string& why) {
    std::cerr << "zolva-mp3-divo: cannot read the music folder " << ToUtf8(dir) << ": " << why
              << "\n";
  });
  // Closing the room window closes the stand-in chat client: the program
  // has no room left to serve and ends with it.
  if (chat_window_) chat_window_->SetCloseHandler([&application] { application.EndAtOnce(); });
  // "/quit" ends it as the "X" button does; the link's end sends the QUIT.
  if (irc_) irc_->SetQuitHandler([&application] { application.EndAtOnce(); });

  if (script) {
    scripted_run_
        .emplace(std::move(*script), *program_, *loop_,
                 [this](const Text& name, const Text& text) { aol_->Say(room_, name, text); })
        .Start();
  }
}

// Typed lines are said by the signed-on user; Ctrl-C, and the end of what
// is typed (Ctrl-D), end the program at once, as the "X" button does.
void LinuxProgram::TakeTheConsole(const CommandLine& options) {
  Application& application = program_->application();
  console_.emplace(
      *loop_, *fds_,
      terminal_ ? ConsoleInput::LineHandler(
                      [this, name = FromUtf8(options.screen_name)](const std::string& line) {
                        if (irc_) {
                          irc_->Type(FromUtf8(line));
                        } else {
                          aol_->Say(room_, name, FromUtf8(line));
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
}

int Run(const CommandLine& options) {
  const std::filesystem::path ini_path =
      options.ini.empty() ? DefaultIniPath() : std::filesystem::path(options.ini);
  std::optional<IrcSettings> irc;
  if (options.irc.given()) {
    Result<IrcSettings> settings = IrcSettingsFrom(options.irc, options.screen_name);
    if (!settings) {
      std::cerr << "zolva-mp3-divo: " << settings.reason() << "\n";
      return 2;
    }
    irc = std::move(*settings);
  }
  if (options.diagnose) return Diagnose(options, ini_path, irc);
  std::optional<std::vector<ScriptStep>> script;
  if (!options.script.empty()) {
    Result<std::vector<ScriptStep>> steps = ReadScript(options.script);
    if (!steps) {
      std::cerr << "zolva-mp3-divo: " << steps.reason() << "\n";
      return 2;
    }
    script = std::move(*steps);
  }
  // Before anything shows or is typed into the room.
  const InstanceLock instance(ini_path);
  if (!instance.held()) {
    std::cerr << "zolva-mp3-divo: already running with the settings file " << ini_path.string()
              << "\n";
    return kAlreadyRunningExitCode;
  }
  if (!instance.warning().empty()) std::cerr << "zolva-mp3-divo: " << instance.warning() << "\n";
  LinuxProgram(options, ini_path, std::move(script), std::move(irc)).Run();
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
  zolva::CommandLine options;
  std::vector<std::string> tag_files;
  CLI::App cli{"", "zolva-mp3-divo"};
  // Before the options: the subcommand keeps CLI11's own help.
  CLI::App* tags = cli.add_subcommand("tags", "print the tag fields of MP3 files");
  tags->add_option("FILE", tag_files, "MP3 files")->required();
  zolva::AddOptions(
      cli, options,
      "\nSubcommands:\n  tags FILE...                print the tag fields of MP3 files\n");
  for (int i = 1; i < argc; ++i) {
    if (const std::string reason = zolva::LeftOutOptionReason(argv[i]); !reason.empty()) {
      std::cerr << "zolva-mp3-divo: " << reason << "\n";
      return 2;
    }
    if (std::string_view(argv[i]) == "--") break;
  }
  try {
    cli.parse(argc, argv);
    zolva::CheckNeeds(cli);
    // An IRC nick follows the server's rules, checked with the link's settings.
    if (!options.irc.given()) {
      const zolva::Result<void> name = zolva::ScreenNameProblem(options.screen_name);
      if (!name) throw CLI::ValidationError("--screen-name", name.reason());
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
  if (tags->parsed()) return zolva::Finished(zolva::RunTags(tag_files, std::cout, std::cerr));
  return zolva::Finished(zolva::Run(options));
}
