/*
 * Finds the chat room in the client's window tree, types lines into it and reads captions from it,
 * all through `windows_`. Every search goes down from the frame to the MDI client and on to its
 * child windows. TopRoom keeps what it found in `found_`, which FindChatRoom and ChatSend share;
 * the other searches walk the tree afresh. A missing window ends a search early with kNoWindow or
 * an empty result.
 */
#include "chatroom/chat_room.h"

#include <string_view>

#include "chatroom/aol_classes.h"

namespace zolva {
namespace {

using aol::kChildClass;
using aol::kFrameClass;
using aol::kMarkerClasses;
using aol::kMdiClientClass;
using aol::kRichTextClass;
constexpr TextView kWelcome = u"Welcome, ";

}  // namespace

// Replaces one for one, so the length stays the same: "a\r\nb" becomes "a", two spaces, "b".
Text OneLine(TextView text) {
  Text line(text);
  for (char16_t& c : line) {
    if (IsLineBreakOrControl(c)) c = u' ';
  }
  return line;
}

WindowHandle ChatRoomDriver::MdiClient() {
  const WindowHandle frame = windows_.FindTopLevel(kFrameClass);
  if (frame == kNoWindow) return kNoWindow;
  return windows_.FindChild(frame, kNoWindow, kMdiClientClass);
}

bool ChatRoomDriver::IsChatRoom(WindowHandle candidate) {
  for (std::string_view marker : kMarkerClasses) {
    if (windows_.FindChild(candidate, kNoWindow, marker) == kNoWindow) return false;
  }
  return true;
}

// Walks the children in the order FindChild gives them, each search starting after the last child.
// A `stop` that always returns false visits them all.
WindowHandle ChatRoomDriver::FirstChild(const std::function<bool(WindowHandle)>& stop) {
  const WindowHandle mdi = MdiClient();
  if (mdi == kNoWindow) return kNoWindow;
  for (WindowHandle child = windows_.FindChild(mdi, kNoWindow, kChildClass); child != kNoWindow;
       child = windows_.FindChild(mdi, child, kChildClass)) {
    if (stop(child)) return child;
  }
  return kNoWindow;
}

// The result refers to `found_`, so a later call can change it. The kept room is reused only if it
// was on top when found and still is, under the same frame; otherwise the whole search runs again.
const ChatRoomDriver::FoundRoom& ChatRoomDriver::TopRoom() {
  // A command's reply costs a walk of the client's windows otherwise: eight
  // questions to the system, each a round trip on a busy desktop.
  if (found_.on_top && windows_.FindTopLevel(kFrameClass) == found_.frame &&
      windows_.TopChild(found_.mdi) == found_.room) {
    return found_;
  }
  // Cleared first, so that an early return leaves no handles from the previous search.
  found_ = {};
  const WindowHandle frame = windows_.FindTopLevel(kFrameClass);
  if (frame == kNoWindow) return found_;
  const WindowHandle mdi = windows_.FindChild(frame, kNoWindow, kMdiClientClass);
  if (mdi == kNoWindow) return found_;
  WindowHandle room = kNoWindow;
  for (WindowHandle child = windows_.FindChild(mdi, kNoWindow, kChildClass); child != kNoWindow;
       child = windows_.FindChild(mdi, child, kChildClass)) {
    if (IsChatRoom(child)) {
      room = child;
      break;
    }
  }
  if (room == kNoWindow) return found_;
  found_.frame = frame;
  found_.mdi = mdi;
  found_.room = room;
  found_.transcript = windows_.FindChild(room, kNoWindow, kRichTextClass);
  // Both boxes have the same class, so the entry is the next one after the transcript.
  if (found_.transcript != kNoWindow) {
    found_.entry = windows_.FindChild(room, found_.transcript, kRichTextClass);
  }
  found_.on_top = windows_.TopChild(mdi) == room;
  return found_;
}

WindowHandle ChatRoomDriver::FindChatRoom() { return TopRoom().room; }

std::vector<WindowHandle> ChatRoomDriver::ChatRooms() {
  std::vector<WindowHandle> rooms;
  FirstChild([&](WindowHandle child) {
    if (IsChatRoom(child)) rooms.push_back(child);
    return false;
  });
  return rooms;
}

WindowHandle ChatRoomDriver::Transcript(WindowHandle room) {
  if (room == kNoWindow) return kNoWindow;
  return windows_.FindChild(room, kNoWindow, kRichTextClass);
}

void ChatRoomDriver::ChatSend(const Text& text) {
  const WindowHandle entry = TopRoom().entry;
  if (entry == kNoWindow) return;
  // The text may carry outside input (file names): a line break in it would
  // post a second line that the room, and the scanner, take for the user's.
  windows_.SetText(entry, ToRoomBytes(windows_.TextForm(), OneLine(text)));
  // Character 13 is the carriage return that enters the line, so the text has to be in place
  // before it.
  windows_.SendChar(entry, 13);
}

Text ChatRoomDriver::WindowCaption(WindowHandle window) {
  if (window == kNoWindow) return {};
  const int length = windows_.CaptionLength(window);
  if (length <= 0) return {};
  std::string caption = windows_.Caption(window, length + 1);
  // A caption that grew since its length was read is cut to that length.
  if (caption.size() > static_cast<std::size_t>(length)) caption.resize(length);
  return FromRoomBytes(windows_.TextForm(), caption);
}

Text ChatRoomDriver::OwnScreenName() {
  Text name;
  FirstChild([&](WindowHandle child) {
    const Text caption = WindowCaption(child);
    if (caption.compare(0, kWelcome.size(), kWelcome) != 0) return false;
    // For "Welcome, Ann!" the prefix is 9 long and the mark is at 12, which leaves 3 characters,
    // "Ann". Without a mark the rest of the caption is the name.
    const std::size_t bang = caption.find(u'!', kWelcome.size());
    name =
        caption.substr(kWelcome.size(), bang == Text::npos ? Text::npos : bang - kWelcome.size());
    return true;
  });
  return name;
}

}  // namespace zolva
