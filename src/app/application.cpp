#include "app/application.h"

#include <array>
#include <utility>

#include "settings/settings.h"
#include "styling/fade.h"
#include "util/utilities.h"

namespace zolva {

namespace {

constexpr TextView kMadeBy = u"• Zolva MP3 D-Ivo • Made by the Zedi at Zølva Prøductiøns  • ";
constexpr TextView kLoadedBy = u"• loaded by: ";

// Sizes in client pixels at 96 dpi.
constexpr int kIntroWidth = 385, kIntroHeight = 193;
constexpr int kMainWidth = 335, kMainHeight = 190;
constexpr int kOutroWidth = 385, kOutroHeight = 241;

}  // namespace

// Marks a handler as running for as long as it is on the stack, waits included.
class Application::Activity {
 public:
  explicit Activity(Application& app) : app_(app) { ++app_.activity_; }
  ~Activity() { --app_.activity_; }
  Activity(const Activity&) = delete;
  Activity& operator=(const Activity&) = delete;

 private:
  Application& app_;
};

Application::Application(ApplicationParts parts, std::function<void(EndHow)> on_end)
    : parts_(std::move(parts)),
      on_end_(std::move(on_end)),
      engine_(CommandContext{parts_.chat, parts_.chat1, parts_.chat2, parts_.media, parts_.cd,
                             parts_.file1, parts_.store, parts_.ini_path, parts_.loop.clock(),
                             parts_.loop, *this, parts_.date}) {
  ToolkitEvents events;
  events.close_button_clicked = [this] { EndAtOnce(); };
  events.main_picture_pressed = [this] {
    if (main_loaded_) parts_.toolkit.DragWindow(WindowId::kMain);
  };
  events.file_list_clicked = [this](int index) {
    if (!main_loaded_) return;
    parts_.file1.SetListIndex(index);  // an index the listing refuses changes nothing
  };
  events.close_requested = [this](WindowId id) {
    // Closing the main window by the window manager unloads it like ".exit".
    if (id == WindowId::kMain && main_loaded_) UnloadMain();
  };
  parts_.toolkit.SetEvents(std::move(events));
  // File1 shows every change of the listing at once, waits of commands included.
  parts_.file1.SetChangeListener([this] { RefreshFileList(); });
}

void Application::Start() {
  ShowSplash(WindowId::kIntro, WindowLayout{kIntroWidth, kIntroHeight, Frame::kNone,
                                            Placement::kCenterScreen, parts_.artwork.intro});
  intro_timer_ = parts_.loop.AddTimer(
      kSplashSeconds, [this] { IntroTimer(); }, EventLoop::Fires::kOnce);
}

void Application::ShowSplash(WindowId id, const WindowLayout& layout) {
  parts_.toolkit.LoadWindow(id, layout);
  parts_.toolkit.KeepOnTop(id);
  parts_.toolkit.ShowWindow(id);
}

void Application::IntroTimer() {
  Activity busy(*this);
  // The one-shot timer is gone once it fires; forget it so Busy() tells the
  // truth while the load sequence waits.
  intro_timer_.reset();
  LoadMain();
  parts_.toolkit.UnloadWindow(WindowId::kIntro);
}

void Application::LoadMain() {
  parts_.toolkit.LoadWindow(WindowId::kMain,
                            WindowLayout{kMainWidth, kMainHeight, Frame::kFixedSingle,
                                         Placement::kSystemDefault, parts_.artwork.main});
  main_loaded_ = true;
  list_shown_ = false;
  LoadSequence();
  // A stored directory the listing took has shown itself already.
  if (!list_shown_) RefreshFileList();
  parts_.toolkit.ShowWindow(WindowId::kMain);
}

void Application::LoadSequence() {
  Clock& clock = parts_.loop.clock();
  parts_.toolkit.KeepOnTop(WindowId::kMain);
  FadeSend(Text(kMadeBy) + parts_.date.ShortDate(), parts_.chat);
  PauseFor(0.2, clock, parts_.loop);
  FadeSend(Text(kLoadedBy) + parts_.chat.OwnScreenName(), parts_.chat);
  parts_.chat.ChatSend(AdvertLink());
  parts_.chat1.ScanStart();
  for (const Text& line : CommandEngine::HelpLines()) parts_.toolkit.AddHelpLine(line);
  // The stored directory is applied if the listing takes it; a missing
  // setting or a directory that has gone leaves the listing as it was.
  const Text stored = ReadSetting(u"mp3dir", u"dir", parts_.ini_path, parts_.store);
  const bool listed = parts_.file1.SetPath(stored);
  TellFolder(stored, listed);
}

void Application::TellFolder(const Text& stored, bool listed) {
  if (!user_notice_ || folder_told_) return;
  folder_told_ = true;
  const Text& path = parts_.file1.Path();
  const Text hint = u"; set your music folder with .dir FOLDER";
  if (stored.empty()) {
    user_notice_(u"No music folder is set: listing " + path + u" (" +
                 DecimalText(parts_.file1.ListCount()) + u" MP3 files)" + hint);
  } else if (!listed) {
    user_notice_(u"The music folder " + stored + u" cannot be listed: listing " + path + u" (" +
                 DecimalText(parts_.file1.ListCount()) + u" MP3 files)" + hint);
  } else if (parts_.file1.ListCount() == 0) {
    user_notice_(u"No MP3 files in " + path + hint);
  }
}

void Application::OnChat1Line(const Text& screen_name, const Text& text) {
  ++lines_handled_;
  if (!main_loaded_) return;
  Activity busy(*this);
  engine_.Chat1_ChatLine(screen_name, text);
}

void Application::OnChat2Line(const Text& screen_name, const Text& text) {
  ++lines_handled_;
  if (!main_loaded_) return;
  Activity busy(*this);
  engine_.Chat2_ChatLine(screen_name, text);
}

OwnCommands::Mode Application::OwnMode() const {
  return main_loaded_ ? engine_.OwnMode() : Mode::kNone;
}

void Application::ServeOwnLine(const Text& line) {
  if (!main_loaded_) return;
  Activity busy(*this);
  engine_.ServeOwnCommand(line);
}

void Application::PlayOwnFile(const Text& path) {
  if (!main_loaded_) return;
  Activity busy(*this);
  engine_.PlayFile(path);
}

void Application::SetOwnVolume(const Text& percent) {
  if (!main_loaded_) return;
  Activity busy(*this);
  engine_.SetOwnVolume(percent);
}

void Application::HideMain() {
  if (main_loaded_) parts_.toolkit.HideWindow(WindowId::kMain);
}

void Application::ShowMain() {
  if (main_loaded_) parts_.toolkit.ShowWindow(WindowId::kMain);
}

void Application::UnloadMain() {
  if (!main_loaded_) return;
  main_loaded_ = false;
  ShowSplash(WindowId::kOutro, WindowLayout{kOutroWidth, kOutroHeight, Frame::kFixedSingle,
                                            Placement::kCenterScreen, parts_.artwork.outro});
  outro_timer_ = parts_.loop.AddTimer(
      kSplashSeconds, [this] { OutroTimer(); }, EventLoop::Fires::kOnce);
  parts_.media.Stop();
  parts_.cd.CdStop();
  // With the main window its scanners go: no further chat lines.
  parts_.chat1.ScanStop();
  parts_.chat2.ScanStop();
  parts_.toolkit.UnloadWindow(WindowId::kMain);
}

void Application::OutroTimer() {
  outro_timer_.reset();
  End(EndHow::kOutro);
}

void Application::EndAtOnce() { End(EndHow::kAtOnce); }

void Application::End(EndHow how) {
  if (!ended_) {
    ended_ = how;
    if (on_end_) on_end_(how);
  }
  throw ProgramEnded{how};
}

bool Application::Busy() const {
  return activity_ > 0 || intro_timer_.has_value() || outro_timer_.has_value();
}

void Application::RefreshFileList() {
  if (!main_loaded_) return;
  const FileList& list = parts_.file1;
  const auto count = static_cast<std::size_t>(list.ListCount());
  // The names are kept once here for the display; a change of the selection
  // alone leaves them as they are.
  bool same = file_entries_.size() == count;
  for (std::size_t i = 0; same && i < count; ++i) {
    same = file_entries_[i] == list.List(static_cast<int>(i));
  }
  if (!same) {
    file_entries_.clear();
    file_entries_.shrink_to_fit();
    file_entries_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      file_entries_.push_back(list.List(static_cast<int>(i)));
    }
  }
  parts_.toolkit.ShowFileList(file_entries_, list.ListIndex());
  list_shown_ = true;
}

}  // namespace zolva
