#pragma once
// The simulated chat client's room on screen: the transcript with every
// character in the colour its markup gave, and an entry line where the person
// types as the signed-on user (Enter sends the line as the client would).
#include <functional>
#include <memory>
#include <vector>

#include "chatroom/simulated/simulated_aol.h"
#include "util/event_loop.h"
#include "util/text.h"

class Fl_Window;

namespace zolva {

class FltkChatWindow final {
 public:
  // Shows the room's current transcript; later lines come through AddLine.
  // `title` names the window (what the room is); empty, the simulated
  // client's room and its screen name.
  FltkChatWindow(SimulatedAol& aol, WindowHandle room, EventLoop& loop, const Text& title = {});
  ~FltkChatWindow();
  FltkChatWindow(const FltkChatWindow&) = delete;
  FltkChatWindow& operator=(const FltkChatWindow&) = delete;

  // A line that appeared in the room (the client's line listener). An empty
  // speaker marks a notice of the client itself. Links are underlined.
  void AddLine(const Text& speaker, const Text& text, const std::vector<Colour>& colours);

  // Called when the person closes the window, inside FLTK's callback and so
  // through the callback guard (it may end the program); without a handler
  // the window just hides.
  void SetCloseHandler(std::function<void()> handler) { on_close_ = std::move(handler); }

  // Lines typed at the entry line are said through the room's entry box.
  // Exposed so a test can type without a keyboard.
  void Type(const Text& line);

  // The FLTK window, for tests.
  Fl_Window* NativeWindow() const;

  class Impl;

 private:
  SimulatedAol& aol_;
  WindowHandle room_;
  EventLoop& loop_;
  std::function<void()> on_close_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zolva
