#pragma once
// The chat room window driver: finds the chat room in the running chat
// client, types lines into it and reads the user's screen name from the
// welcome window. It absorbs every failure of the window manager. The one
// handle it keeps between calls is the room it found last, with that room's
// transcript and entry box: taken again only while the client's frame is the
// same and the room is still the top child of the client's MDI client, which
// two questions tell; a room opened or raised above it, or closed, is found
// by a new walk of the client's windows.
#include <functional>
#include <vector>

#include "chatroom/window_manager.h"
#include "util/chat_sender.h"
#include "util/text.h"

namespace zolva {

// The text with each character that may break a line
// (IsLineBreakOrControl, util/text.h) turned into a space.
Text OneLine(TextView text);

class ChatRoomDriver final : public ChatRoomLink {
 public:
  explicit ChatRoomDriver(WindowManager& windows) : windows_(windows) {}

  // The chat room nearest the top of the client's stacking order: the first
  // "AOL Child" with at least one child of each marker class; kNoWindow when
  // there is none.
  WindowHandle FindChatRoom();
  // Sets the room's entry box (its second "RICHCNTL") to the text in the code
  // page, made one line (OneLine), and enters it with a carriage return. Nothing when there is no
  // room or no entry box.
  void ChatSend(const Text& text) override;
  // The window's caption; empty for kNoWindow or a window without caption.
  Text WindowCaption(WindowHandle window);
  // The screen name of the first "Welcome, NAME!" caption; empty when no
  // welcome window is found. A welcome caption without "!" gives all of its
  // rest after "Welcome, ".
  Text OwnScreenName() override;

  // Every chat room in stacking order, top first (the scanner takes its
  // starting point from all of them).
  std::vector<WindowHandle> ChatRooms();
  // The room's transcript: its first "RICHCNTL" child.
  WindowHandle Transcript(WindowHandle room);

 private:
  WindowHandle MdiClient();
  // Walks the client's child windows, top first, until `stop` holds for one;
  // that one, else kNoWindow.
  WindowHandle FirstChild(const std::function<bool(WindowHandle)>& stop);
  bool IsChatRoom(WindowHandle candidate);
  struct FoundRoom {
    WindowHandle frame = kNoWindow;
    WindowHandle mdi = kNoWindow;
    WindowHandle room = kNoWindow;
    WindowHandle transcript = kNoWindow;
    WindowHandle entry = kNoWindow;
    bool on_top = false;  // the room was the MDI client's top child when found
  };
  // The chat room nearest the top and its windows (all kNoWindow when none).
  const FoundRoom& TopRoom();

  WindowManager& windows_;
  FoundRoom found_;
};

}  // namespace zolva
