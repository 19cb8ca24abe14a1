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

bool IsLineBreakOrControl(char16_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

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

WindowHandle ChatRoomDriver::FirstChild(const std::function<bool(WindowHandle)>& stop) {
  const WindowHandle mdi = MdiClient();
  if (mdi == kNoWindow) return kNoWindow;
  for (WindowHandle child = windows_.FindChild(mdi, kNoWindow, kChildClass); child != kNoWindow;
       child = windows_.FindChild(mdi, child, kChildClass)) {
    if (stop(child)) return child;
  }
  return kNoWindow;
}

WindowHandle ChatRoomDriver::FindChatRoom() {
  return FirstChild([this](WindowHandle child) { return IsChatRoom(child); });
}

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
  const WindowHandle room = FindChatRoom();
  if (room == kNoWindow) return;
  const WindowHandle transcript = windows_.FindChild(room, kNoWindow, kRichTextClass);
  if (transcript == kNoWindow) return;
  const WindowHandle entry = windows_.FindChild(room, transcript, kRichTextClass);
  if (entry == kNoWindow) return;
  // The text may carry outside input (file names): a line break in it would
  // post a second line that the room, and the scanner, take for the user's.
  windows_.SetText(entry, ToCodePage(OneLine(text)));
  windows_.SendChar(entry, 13);
}

Text ChatRoomDriver::WindowCaption(WindowHandle window) {
  if (window == kNoWindow) return {};
  const int length = windows_.CaptionLength(window);
  if (length <= 0) return {};
  std::string caption = windows_.Caption(window, length + 1);
  // A caption that grew since its length was read is cut to that length.
  if (caption.size() > static_cast<std::size_t>(length)) caption.resize(length);
  return FromCodePage(caption);
}

Text ChatRoomDriver::OwnScreenName() {
  Text name;
  FirstChild([&](WindowHandle child) {
    const Text caption = WindowCaption(child);
    if (caption.compare(0, kWelcome.size(), kWelcome) != 0) return false;
    const std::size_t bang = caption.find(u'!', kWelcome.size());
    name =
        caption.substr(kWelcome.size(), bang == Text::npos ? Text::npos : bang - kWelcome.size());
    return true;
  });
  return name;
}

}  // namespace zolva
