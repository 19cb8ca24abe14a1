// The chat room from the scanner's side: lines said by the user, by others and
// by hostile speakers, notices, trims, the program's own sends, and rewrites
// of the transcript, through the simulated client, the scanner and the intake's
// speaker test. Checks: a line reaches the intake as the user's only when the
// user said it; no line is reported twice or out of order; with the change
// watch no line is lost.
//
// Input: the first byte picks watching or polling and the user's name (of
// one script or another); then operations, each an opcode byte and, where it
// takes one, a length byte and that many bytes. Names of others are drawn as
// 16-bit characters, so they come from any script, lookalikes included.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "chatroom/chat_room.h"
#include "chatroom/chat_scanner.h"
#include "chatroom/forwarding_window_manager.h"
#include "chatroom/screen_name.h"
#include "chatroom/simulated/simulated_aol.h"
#include "util/clock.h"
#include "util/event_loop.h"
#include "util/utilities.h"

namespace zolva {
namespace {

constexpr const char16_t* kOwnNames[] = {u"ZolvaUser", u"\u0418\u0432\u0430\u043D",
                                         u"\u674E\u5C0F\u9F8D", u"Z\u014DlvaU\u015Fer"};

// The client's window manager, optionally without change notification, and
// with the transcript's text replaced by raw bytes once rewritten.
class RoomWindows final : public ForwardingWindowManager {
 public:
  RoomWindows(WindowManager& inner, bool watch) : ForwardingWindowManager(inner), watch_(watch) {}
  bool rewritten() const { return rewritten_; }
  void Rewrite(std::string text) {
    rewritten_ = true;
    text_ = std::move(text);
  }
  std::string GetText(WindowHandle window) override {
    return rewritten_ ? text_ : inner().GetText(window);
  }
  int CaptionLength(WindowHandle window) override {
    return rewritten_ ? static_cast<int>(text_.size()) : inner().CaptionLength(window);
  }
  WatchId WatchText(WindowHandle window, std::function<void()> on_change) override {
    return watch_ ? inner().WatchText(window, std::move(on_change)) : 0;
  }

 private:
  bool watch_;
  bool rewritten_ = false;
  std::string text_;
};

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : data_(reinterpret_cast<const char*>(data), size) {}
  bool empty() const { return data_.empty(); }
  std::uint8_t Byte() {
    if (data_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(data_.front());
    data_.remove_prefix(1);
    return b;
  }
  std::string_view Bytes() {
    const std::size_t n = std::min<std::size_t>(Byte(), data_.size());
    const std::string_view out = data_.substr(0, n);
    data_.remove_prefix(n);
    return out;
  }
  // Length-prefixed 16-bit characters, low byte first.
  Text Units() {
    const std::string_view bytes = Bytes();
    Text out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      out += static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                   static_cast<std::uint8_t>(bytes[i + 1]) << 8);
    }
    return out;
  }

 private:
  std::string_view data_;
};

// The id said at the end of every line ("#N"); -1 when there is none.
long IdOf(const Text& text) {
  const std::size_t hash = text.rfind(u'#');
  if (hash == Text::npos || hash + 1 == text.size()) return -1;
  long id = 0;
  for (std::size_t i = hash + 1; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9' || id > 100000000) return -1;
    id = id * 10 + (text[i] - u'0');
  }
  return id;
}

}  // namespace
}  // namespace zolva

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zolva;
  Input input(data, size);
  VirtualClock clock;
  EventLoop loop(clock);
  const std::uint8_t setup = input.Byte();
  const Text own = kOwnNames[(setup >> 1) % 4];
  SimulatedAol aol(own);
  const WindowHandle room = aol.OpenRoom(u"Lobby");
  RoomWindows windows(aol, (setup & 1) == 0);
  ChatRoomDriver driver(windows);

  std::map<long, Text> sayers;  // id -> who said it (empty: a notice)
  long next_id = 0;
  long last_reported = -1;
  ChatScanner scanner(windows, loop, [&](const Text& speaker, const Text& text) {
    if (!speaker.empty() && !IsScreenName(speaker)) std::abort();
    if (windows.rewritten()) return;  // whatever the transcript says now
    const long id = IdOf(text);
    auto sayer = sayers.find(id);
    if (sayer == sayers.end()) std::abort();  // a line nobody said
    if (id <= last_reported) std::abort();    // twice, or out of order
    last_reported = id;
    if (sayer->second != speaker) std::abort();
    // The intake's test: only the user's own lines go on to a command.
    if (speaker == driver.OwnScreenName() && sayer->second != own) std::abort();
  });
  scanner.ScanStart();

  // Others, lookalikes of the user's names among them.
  static constexpr const char16_t* kOthers[] = {u"Mallory",
                                                u"Zolva User",
                                                u"ZolvaUser2",
                                                u"\uFF3AolvaUser",
                                                u"Z\u014DlvaUser",
                                                u"ZolvaU\u015Fer",
                                                u"\u0418\u0432\u0430\u043D2",
                                                u"\u674E\u5C0F"};
  static constexpr const char16_t* kNotices[] = {u"*** Amy has entered the room.",
                                                 u"OnlineHost: welcome"};
  while (!input.empty()) {
    const std::uint8_t op = input.Byte();
    auto said = [&](std::string_view bytes) {
      const long id = next_id++;
      return std::pair<long, Text>(id, FromCodePage(bytes) + u"#" + DecimalText(id));
    };
    switch (op % 8) {
      case 0:
      case 1:
      case 2: {
        Text speaker = own;
        if (op % 8 == 1) speaker = kOthers[input.Byte() % 8];
        if (op % 8 == 2) speaker = input.Units();
        const auto [id, text] = said(input.Bytes());
        if (IsScreenName(speaker)) sayers[id] = speaker;
        aol.Say(room, speaker, text);
        break;
      }
      case 3: {
        const auto [id, text] = said(input.Bytes());
        sayers[id] = Text();
        aol.Notice(room, kNotices[input.Byte() % 2] + text);
        break;
      }
      case 4:
        aol.SetLineLimit(1 + input.Byte() % 6);
        break;
      case 5:
        PauseFor(input.Byte() * 0.001, clock, loop);
        break;
      case 6:
        windows.Rewrite(std::string(input.Bytes()));
        break;
      case 7: {
        // The program types a line: it stays one line of the user's.
        const auto [id, text] = said(input.Bytes());
        sayers[id] = own;
        driver.ChatSend(text);
        break;
      }
    }
  }
  PauseFor(0.2, clock, loop);
  return 0;
}
