#pragma once
// Whatever types one line into the chat room (the driver's ChatSend).
#include "util/text.h"

namespace zolva {

class ChatSender {
 public:
  virtual ~ChatSender() = default;
  // Types `text` into the room's entry box and enters it; nothing when no room.
  virtual void ChatSend(const Text& text) = 0;
};

}  // namespace zolva
