#pragma once
// The in-memory chat client: the client's window tree with its real class
// names, a welcome window, any number of chat rooms and other document windows
// in a stacking order. It stands in for the chat client on Linux, in tests
// and in the scripted mode. Portable code: no OS calls.
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "chatroom/simulated/transcript.h"
#include "chatroom/window_manager.h"
#include "util/text.h"

namespace zolva {

class SimulatedAol final : public WindowManager {
 public:
  // Called for every line that appears in a room's transcript, with the text
  // as shown (markup interpreted) and one colour per character. The speaker
  // is empty for the client's own notices.
  using LineListener = std::function<void(WindowHandle room, const Text& speaker, const Text& text,
                                          const std::vector<Colour>& colours)>;

  // A signed-on client: the frame "AOL Frame25", its "MDIClient" and the
  // welcome window "Welcome, NAME!"; no room is open yet.
  explicit SimulatedAol(Text screen_name);

  const Text& screen_name() const { return screen_name_; }
  // Signs on under another name: the welcome window, if any, and the lines
  // the user says from now on carry it.
  void SetScreenName(Text screen_name);
  void SetLineListener(LineListener listener) { listener_ = std::move(listener); }
  // How the windows hold text and whom the rooms show as speakers: the code
  // page and screen names unless set; every window held is re-read in it.
  void SetTextForm(RoomTextForm form);
  RoomTextForm TextForm() override { return form_; }

  // A chat room (an "AOL Child" with the transcript "RICHCNTL", the entry box
  // "RICHCNTL", "_AOL_Listbox", "_AOL_Icon" and "_AOL_Static"), opened on top
  // of the stacking order. Its caption is the room name.
  WindowHandle OpenRoom(TextView name);
  // Closes a room or any document window; nothing for an unknown handle.
  void CloseRoom(WindowHandle window);
  // Moves a document window to the top of the stacking order.
  void BringToTop(WindowHandle window);
  void SetCaption(WindowHandle window, TextView caption);

  // The welcome window ("Welcome, NAME!", on top), kNoWindow when there is none.
  WindowHandle welcome_window() const { return welcome_; }
  WindowHandle AddWelcome();
  void RemoveWelcome();
  // Another "AOL Child" document window, on top, with children of the given
  // classes in this order (for instance a room that lacks one marker class).
  WindowHandle AddDocument(TextView caption, std::initializer_list<std::string_view> child_classes);
  // The client's frame with everything in it goes away (the client was closed).
  void CloseClient();

  // `speaker` says `markup` in `room`; nothing when `room` is not a room or
  // `speaker` is not a name the rooms show (IsSpeakerName).
  void Say(WindowHandle room, TextView speaker, TextView markup);
  // A notice of the client itself (no "NAME:\t" before it).
  void Notice(WindowHandle room, TextView markup);
  // A line already interpreted: `speaker`'s (a screen name) or, with an
  // empty speaker, a notice. Nothing in its text is read as markup.
  void SayShown(WindowHandle room, TextView speaker, StyledText shown);
  // Where Enter in a room's entry box sends the line (the markup typed) in
  // place of saying it in the room itself: a room served by a network.
  using EntryHandler = std::function<void(WindowHandle room, const Text& markup)>;
  void SetEntryHandler(EntryHandler handler) { entry_handler_ = std::move(handler); }
  // Every room keeps only its last `limit` lines, now and from now on.
  void SetLineLimit(std::size_t limit);
  // The separator between transcript lines ("\r\n" unless a test wants another).
  void SetLineBreak(std::string line_break);

  // The open rooms in stacking order, top first.
  std::vector<WindowHandle> Rooms() const;
  // The transcript of a room; nullptr when `room` is not a room.
  const Transcript* RoomTranscript(WindowHandle room) const;
  // What the room's entry box holds (8-bit, as set).
  std::string EntryText(WindowHandle room) const;

  // WindowManager
  WindowHandle FindTopLevel(std::string_view class_name) override;
  WindowHandle FindChild(WindowHandle parent, WindowHandle after,
                         std::string_view class_name) override;
  WindowHandle TopChild(WindowHandle parent) override;
  int CaptionLength(WindowHandle window) override;
  std::string Caption(WindowHandle window, int buffer_size) override;
  void SetText(WindowHandle window, std::string_view text) override;
  void SendChar(WindowHandle window, int character) override;
  std::string GetText(WindowHandle window) override;
  // Watches a transcript: told of every line added and every trim.
  WatchId WatchText(WindowHandle window, std::function<void()> on_change) override;
  // Watches a transcript's lines: each told once, after its trim.
  WatchId WatchLines(WindowHandle window, std::function<void(const LineAdded&)> on_line) override;
  void Unwatch(WatchId id) override;

 private:
  enum class Role { kPlain, kTranscript, kEntry };
  struct Window {
    std::string class_name;
    std::string text;  // caption, or the entry box's content
    WindowHandle parent = kNoWindow;
    std::vector<WindowHandle> children;  // top of the stacking order first
    Role role = Role::kPlain;
    WindowHandle room = kNoWindow;  // for a room's transcript and entry box
  };

  // Where a new window goes among its siblings.
  enum class Stacking { kOnTop, kBelow };
  WindowHandle Create(std::string_view class_name, std::string_view text, WindowHandle parent,
                      Stacking stacking);
  void Destroy(WindowHandle window);
  Window* Find(WindowHandle window);
  const Window* Find(WindowHandle window) const;
  WindowHandle FindAmong(const std::vector<WindowHandle>& windows, WindowHandle after,
                         std::string_view class_name) const;
  std::string WindowTextOf(const Window& window) const;
  void Post(WindowHandle room, const Transcript::Line& line);
  void TranscriptChanged(WindowHandle transcript);
  void LineAddedTo(WindowHandle transcript, const Transcript::LineAdded& added);

  Text screen_name_;
  RoomTextForm form_ = RoomTextForm::kScreenNames;
  LineListener listener_;
  EntryHandler entry_handler_;
  std::map<WindowHandle, Window> windows_;
  std::vector<WindowHandle> top_levels_;
  std::map<WindowHandle, Transcript> transcripts_;  // by room window
  WindowHandle next_handle_ = 0x10000;
  WindowHandle frame_ = kNoWindow;
  WindowHandle mdi_client_ = kNoWindow;
  WindowHandle welcome_ = kNoWindow;
  std::size_t line_limit_ = Transcript::kDefaultLineLimit;
  std::string line_break_ = "\r\n";
  struct Watch {
    WindowHandle window;
    std::function<void()> on_change;                // a text watch
    std::function<void(const LineAdded&)> on_line;  // or a line watch
  };
  std::map<WatchId, Watch> watches_;
  WatchId next_watch_ = 1;
};

}  // namespace zolva
