#pragma once
// What the announcements need of the chat room: typing one line into it, and
// the signed-on user's screen name. The chat room driver implements it; the
// styling and the commands speak to nothing else of the room.
#include "util/text.h"

namespace zolva {

// Threading: both calls on the loop thread. Neither throws.
class ChatSender {
 public:
  virtual ~ChatSender() = default;
  // Types `text` into the room's entry box and enters it; nothing when no room.
  virtual void ChatSend(const Text& text) = 0;
};

class ChatRoomLink : public ChatSender {
 public:
  // The signed-on user's screen name; empty when nobody is signed on.
  virtual Text OwnScreenName() = 0;
};

}  // namespace zolva
