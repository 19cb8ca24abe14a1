#include "chatroom/simulated/simulated_aol.h"

#include <algorithm>
#include <utility>

#include "chatroom/aol_classes.h"
#include "chatroom/screen_name.h"

namespace zolva {
namespace {

using aol::kChildClass;
using aol::kFrameClass;
using aol::kMdiClientClass;
using aol::kRichTextClass;

// A handle that is not in the list leaves it unchanged.
void Remove(std::vector<WindowHandle>& list, WindowHandle window) {
  list.erase(std::remove(list.begin(), list.end(), window), list.end());
}

}  // namespace

SimulatedAol::SimulatedAol(Text screen_name) : screen_name_(std::move(screen_name)) {
  frame_ = Create(kFrameClass, "Chat client", kNoWindow, Stacking::kOnTop);
  mdi_client_ = Create(kMdiClientClass, "", frame_, Stacking::kOnTop);
  AddWelcome();
}

WindowHandle SimulatedAol::Create(std::string_view class_name, std::string_view text,
                                  WindowHandle parent, Stacking stacking) {
  const WindowHandle handle = next_handle_;
  next_handle_ += 4;  // never reused, so a stale handle never finds a new window
  Window window;
  window.class_name = std::string(class_name);
  window.text = std::string(text);
  window.parent = parent;
  windows_.emplace(handle, std::move(window));
  std::vector<WindowHandle>& siblings =
      parent == kNoWindow ? top_levels_ : windows_.at(parent).children;
  if (stacking == Stacking::kOnTop) {
    siblings.insert(siblings.begin(), handle);
  } else {
    siblings.push_back(handle);
  }
  return handle;
}

// Takes the window down with everything below it, children first. An unknown handle does nothing,
// so closing a window twice is harmless.
void SimulatedAol::Destroy(WindowHandle handle) {
  Window* window = Find(handle);
  if (window == nullptr) return;
  // A copy, because each child's own Destroy removes it from this window's list while the loop
  // runs.
  const std::vector<WindowHandle> children = window->children;
  for (WindowHandle child : children) Destroy(child);
  // Looked up afresh, since the recursion has erased entries from the map in the meantime.
  window = Find(handle);
  Remove(window->parent == kNoWindow ? top_levels_ : windows_.at(window->parent).children, handle);
  windows_.erase(handle);
  transcripts_.erase(handle);
  // Forgetting the handles is what makes OpenRoom, AddWelcome and AddDocument return kNoWindow
  // once the client is closed.
  if (handle == frame_) frame_ = kNoWindow;
  if (handle == mdi_client_) mdi_client_ = kNoWindow;
  if (handle == welcome_) welcome_ = kNoWindow;
}

SimulatedAol::Window* SimulatedAol::Find(WindowHandle window) {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

const SimulatedAol::Window* SimulatedAol::Find(WindowHandle window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

WindowHandle SimulatedAol::OpenRoom(TextView name) {
  if (mdi_client_ == kNoWindow) return kNoWindow;
  const WindowHandle room =
      Create(kChildClass, ToRoomBytes(form_, name), mdi_client_, Stacking::kOnTop);
  const WindowHandle transcript = Create(kRichTextClass, "", room, Stacking::kBelow);
  const WindowHandle entry = Create(kRichTextClass, "", room, Stacking::kBelow);
  Create(aol::kListboxClass, "", room, Stacking::kBelow);
  Create(aol::kIconClass, "", room, Stacking::kBelow);
  Create(aol::kStaticClass, "", room, Stacking::kBelow);
  windows_.at(transcript).role = Role::kTranscript;
  windows_.at(transcript).room = room;
  windows_.at(entry).role = Role::kEntry;
  windows_.at(entry).room = room;
  Transcript& lines = transcripts_[room];
  lines.SetLineLimit(line_limit_);
  lines.SetLineBreak(line_break_);
  lines.SetTextForm(form_);
  lines.SetChangeHook([this, transcript] { TranscriptChanged(transcript); });
  lines.SetLineHook(
      [this, transcript](const Transcript::LineAdded& added) { LineAddedTo(transcript, added); });
  return room;
}

void SimulatedAol::CloseRoom(WindowHandle window) {
  const Window* found = Find(window);
  // The parent test also admits the welcome window and documents, but not the frame or a control
  // inside a room.
  if (found == nullptr || found->parent != mdi_client_) return;
  Destroy(window);
}

// Moves the window to the front among its siblings only; its parent keeps its own place.
void SimulatedAol::BringToTop(WindowHandle window) {
  const Window* found = Find(window);
  if (found == nullptr) return;
  std::vector<WindowHandle>& siblings =
      found->parent == kNoWindow ? top_levels_ : windows_.at(found->parent).children;
  Remove(siblings, window);
  siblings.insert(siblings.begin(), window);
}

void SimulatedAol::SetCaption(WindowHandle window, TextView caption) {
  if (Window* found = Find(window)) found->text = ToRoomBytes(form_, caption);
}

WindowHandle SimulatedAol::AddWelcome() {
  if (mdi_client_ == kNoWindow) return kNoWindow;
  RemoveWelcome();
  welcome_ = Create(kChildClass, ToRoomBytes(form_, u"Welcome, " + screen_name_ + u"!"),
                    mdi_client_, Stacking::kOnTop);
  return welcome_;
}

void SimulatedAol::RemoveWelcome() { Destroy(welcome_); }

WindowHandle SimulatedAol::AddDocument(TextView caption,
                                       std::initializer_list<std::string_view> child_classes) {
  if (mdi_client_ == kNoWindow) return kNoWindow;
  const WindowHandle document =
      Create(kChildClass, ToRoomBytes(form_, caption), mdi_client_, Stacking::kOnTop);
  for (std::string_view class_name : child_classes)
    Create(class_name, "", document, Stacking::kBelow);
  return document;
}

void SimulatedAol::CloseClient() { Destroy(frame_); }

void SimulatedAol::Say(WindowHandle room, TextView speaker, TextView markup) {
  auto it = transcripts_.find(room);
  if (it == transcripts_.end() || !IsSpeakerName(form_, speaker)) return;
  Post(room, it->second.Say(speaker, markup));
}

void SimulatedAol::SayShown(WindowHandle room, TextView speaker, StyledText shown) {
  auto it = transcripts_.find(room);
  if (it == transcripts_.end() || (!speaker.empty() && !IsSpeakerName(form_, speaker))) return;
  Post(room, it->second.AddShown(speaker, std::move(shown)));
}

void SimulatedAol::SetScreenName(Text screen_name) {
  screen_name_ = std::move(screen_name);
  if (Window* welcome = Find(welcome_)) {
    welcome->text = ToRoomBytes(form_, u"Welcome, " + screen_name_ + u"!");
  }
}

void SimulatedAol::SetTextForm(RoomTextForm form) {
  if (form == form_) return;
  for (auto& [handle, window] : windows_) {
    window.text = ToRoomBytes(form, FromRoomBytes(form_, window.text));
  }
  form_ = form;
  for (auto& [room, transcript] : transcripts_) transcript.SetTextForm(form_);
}

void SimulatedAol::Notice(WindowHandle room, TextView markup) {
  auto it = transcripts_.find(room);
  if (it == transcripts_.end()) return;
  Post(room, it->second.Notice(markup));
}

void SimulatedAol::Post(WindowHandle room, const Transcript::Line& line) {
  if (!listener_) return;
  // A copy: the listener may make the room say more and trim this line away.
  const Transcript::Line shown = line;
  listener_(room, shown.speaker, shown.text, shown.colours);
}

void SimulatedAol::SetLineLimit(std::size_t limit) {
  // Remembered for rooms opened later, then applied to those already open.
  line_limit_ = limit;
  for (auto& [room, transcript] : transcripts_) transcript.SetLineLimit(limit);
}

void SimulatedAol::SetLineBreak(std::string line_break) {
  line_break_ = std::move(line_break);
  for (auto& [room, transcript] : transcripts_) transcript.SetLineBreak(line_break_);
}

std::vector<WindowHandle> SimulatedAol::Rooms() const {
  std::vector<WindowHandle> rooms;
  if (const Window* mdi = Find(mdi_client_)) {
    for (WindowHandle child : mdi->children) {
      // Having a transcript is what marks a child as a room, which leaves out the welcome window
      // and documents. The result runs from the topmost room down.
      if (transcripts_.count(child) != 0) rooms.push_back(child);
    }
  }
  return rooms;
}

const Transcript* SimulatedAol::RoomTranscript(WindowHandle room) const {
  auto it = transcripts_.find(room);
  return it == transcripts_.end() ? nullptr : &it->second;
}

std::string SimulatedAol::EntryText(WindowHandle room) const {
  const Window* found = Find(room);
  if (found == nullptr) return {};
  for (WindowHandle child : found->children) {
    const Window& window = windows_.at(child);
    if (window.role == Role::kEntry) return window.text;
  }
  return {};
}

std::string SimulatedAol::WindowTextOf(const Window& window) const {
  // A transcript control's own text field is not used; its text comes from the room's transcript
  // at each read.
  if (window.role == Role::kTranscript) return transcripts_.at(window.room).WindowText();
  return window.text;
}

// Searches one sibling list in order, beginning behind `after`, or at the front for kNoWindow.
// Passing each find back as `after` walks through all windows of a class.
WindowHandle SimulatedAol::FindAmong(const std::vector<WindowHandle>& windows, WindowHandle after,
                                     std::string_view class_name) const {
  auto it = windows.begin();
  if (after != kNoWindow) {
    it = std::find(windows.begin(), windows.end(), after);
    if (it == windows.end()) return kNoWindow;  // `after` is not one of them
    ++it;
  }
  for (; it != windows.end(); ++it) {
    if (windows_.at(*it).class_name == class_name) return *it;
  }
  return kNoWindow;
}

WindowHandle SimulatedAol::FindTopLevel(std::string_view class_name) {
  return FindAmong(top_levels_, kNoWindow, class_name);
}

WindowHandle SimulatedAol::FindChild(WindowHandle parent, WindowHandle after,
                                     std::string_view class_name) {
  const Window* found = Find(parent);
  return found == nullptr ? kNoWindow : FindAmong(found->children, after, class_name);
}

WindowHandle SimulatedAol::TopChild(WindowHandle parent) {
  const Window* found = Find(parent);
  return found == nullptr || found->children.empty() ? kNoWindow : found->children.front();
}

int SimulatedAol::CaptionLength(WindowHandle window) {
  const Window* found = Find(window);
  if (found == nullptr) return 0;
  const std::size_t length = found->role == Role::kTranscript
                                 ? transcripts_.at(found->room).WindowTextLength()
                                 : found->text.size();
  // Capped at the largest 32-bit int, so that a longer text cannot turn negative in the cast.
  return static_cast<int>(std::min<std::size_t>(length, 0x7FFFFFFF));
}

std::string SimulatedAol::Caption(WindowHandle window, int buffer_size) {
  const Window* found = Find(window);
  // The size counts a terminating null, so 5 cuts "Welcome" to "Welc" and 1 leaves no room for
  // text. Refusing smaller sizes also keeps a negative number out of the unsigned conversion
  // below.
  if (found == nullptr || buffer_size <= 1) return {};
  std::string text = WindowTextOf(*found);
  if (text.size() > static_cast<std::size_t>(buffer_size - 1)) text.resize(buffer_size - 1);
  return text;
}

void SimulatedAol::SetText(WindowHandle window, std::string_view text) {
  Window* found = Find(window);
  // The transcript is read-only: what it shows comes from the room.
  if (found == nullptr || found->role == Role::kTranscript) return;
  found->text = std::string(text);
}

void SimulatedAol::SendChar(WindowHandle window, int character) {
  Window* found = Find(window);
  if (found == nullptr || found->role != Role::kEntry) return;
  if (character == 13) {
    if (found->text.empty()) return;  // Enter on an empty entry posts nothing
    const Text markup = FromRoomBytes(form_, found->text);
    found->text.clear();
    if (entry_handler_) {
      entry_handler_(found->room, markup);
    } else {
      Say(found->room, screen_name_, markup);
    }
  } else if (character == 8) {
    if (!found->text.empty()) found->text.pop_back();
  } else if (character >= 32 && character <= 255) {
    found->text.push_back(static_cast<char>(character));
  }
}

WindowManager::WatchId SimulatedAol::WatchText(WindowHandle window,
                                               std::function<void()> on_change) {
  const Window* found = Find(window);
  if (found == nullptr || found->role != Role::kTranscript) return 0;
  const WatchId id = next_watch_++;
  watches_[id] = Watch{window, std::move(on_change), nullptr};
  return id;
}

WindowManager::WatchId SimulatedAol::WatchLines(WindowHandle window,
                                                std::function<void(const LineAdded&)> on_line) {
  const Window* found = Find(window);
  if (found == nullptr || found->role != Role::kTranscript) return 0;
  const WatchId id = next_watch_++;
  watches_[id] = Watch{window, nullptr, std::move(on_line)};
  return id;
}

void SimulatedAol::Unwatch(WatchId id) { watches_.erase(id); }

void SimulatedAol::TranscriptChanged(WindowHandle transcript) {
  // Ids, not iterators: a watcher may end its own or another watch.
  std::vector<WatchId> ids;
  for (const auto& [id, watch] : watches_) {
    if (watch.window == transcript && watch.on_change) ids.push_back(id);
  }
  for (WatchId id : ids) {
    auto it = watches_.find(id);
    if (it == watches_.end()) continue;
    const std::function<void()> on_change = it->second.on_change;
    on_change();
  }
}

void SimulatedAol::LineAddedTo(WindowHandle transcript, const Transcript::LineAdded& added) {
  const Window* found = Find(transcript);
  if (found == nullptr) return;
  const LineAdded told{added.line.bytes, added.line_break, added.trimmed_bytes,
                       transcripts_.at(found->room).WindowTextLength()};
  // As above: a watcher may end its own or another watch.
  WatchId single = 0;
  std::size_t count = 0;
  for (const auto& [id, watch] : watches_) {
    if (watch.window == transcript && watch.on_line) {
      single = id;
      ++count;
    }
  }
  if (count == 1) {  // the usual case: one scanner, no list to build
    const std::function<void(const LineAdded&)> on_line = watches_.at(single).on_line;
    return on_line(told);
  }
  std::vector<WatchId> ids;
  for (const auto& [id, watch] : watches_) {
    if (watch.window == transcript && watch.on_line) ids.push_back(id);
  }
  for (WatchId id : ids) {
    auto it = watches_.find(id);
    if (it == watches_.end()) continue;
    const std::function<void(const LineAdded&)> on_line = it->second.on_line;
    on_line(told);
  }
}

// Returns the whole text, without the buffer limit of Caption; an unknown window gives an empty
// string.
std::string SimulatedAol::GetText(WindowHandle window) {
  const Window* found = Find(window);
  return found == nullptr ? std::string() : WindowTextOf(*found);
}

}  // namespace zolva
