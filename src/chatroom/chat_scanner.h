#pragma once
// The chat scanner: reads the transcript of the chat room that the driver
// finds, on a short timer of the event loop, and reports every line that
// appears in it exactly once, in order, as (screen name, text).
//
// How it tells new lines from old ones: each read splits the transcript into
// lines and finds the longest run of lines at the end of the previous read of
// that room that the new read begins with; whatever follows that run is new.
// This survives the client trimming old lines between two reads and the same
// line being said twice. Text alone cannot always tell "trimmed and said
// again" from "nothing happened" (a room of three identical lines, trimmed to
// three, where the same line is said once more); the longest overlap is
// chosen then, so such a line is missed rather than a line ever reported
// twice.
//
// Where the window manager can tell of changes (WatchText), the scanner reads
// the room it follows at every change, before the client trims a line it has
// not read: then no line is lost to the trim, and a line equal to all the
// others is told apart since the read sees it added before any line goes. The
// timer stays as the fallback; while the watch holds it reads only every
// kWatchedInterval (it still finds a room opened on top and a change the
// watch missed) and wakes at its short interval only while lines wait to be
// delivered, and a poll reads only when the transcript's length has changed,
// so an idle poll costs the same in any room. A client that tells every
// change (TrustWatch) needs no fallback: idle, the scanner sets no timer. A line said costs one
// read of the text and one comparison with the last read, and only its own line is split; the trim
// after it costs no read: it is taken from the length alone when the text now starts at a line of
// the last read, and the next read (at the latest the fallback poll) confirms it on the bytes.
// Lines found on a change are delivered from the loop, never from inside the client's change.
//
// Nesting: a handler that waits lets the following lines be delivered inside
// its wait. Deliveries nest at most kMaxNesting deep (both instances of a mode
// switch counted together); deeper lines stay queued in order and are
// delivered as soon as a handler returns.
//
// Rooms: the state is kept per room window. ScanStart takes its starting
// point from every chat room open at that moment, so their present lines are
// never reported. A room that was not open then (opened later) has all its
// lines reported once it is the room found; a room that was open but below
// another comes back with the lines said in it since the start.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chatroom/chat_room.h"
#include "chatroom/scanner.h"
#include "chatroom/window_manager.h"
#include "util/event_loop.h"
#include "util/text.h"

namespace zolva {

class ChatScanner final : public Scanner {
 public:
  // Runs on the loop thread; it may wait (PauseFor), during which the scanner
  // goes on reading and delivering, and it may stop the scanner.
  using LineHandler = std::function<void(const Text& screen_name, const Text& text)>;
  static constexpr int kMaxNesting = 32;
  static constexpr double kDefaultInterval = 0.05;
  // The fallback poll while a change watch holds: rare, so an idle program
  // hardly wakes.
  static constexpr double kWatchedInterval = 1.0;

  ChatScanner(WindowManager& windows, EventLoop& loop, LineHandler on_line,
              double interval_seconds = kDefaultInterval);
  ~ChatScanner() override;
  ChatScanner(const ChatScanner&) = delete;
  ChatScanner& operator=(const ChatScanner&) = delete;

  // A start while the partner (the other instance of the mode switch, see
  // Scanner and ModeScanners) scans copies its rooms and its undelivered
  // lines and follows its room.
  void ScanStart() override;
  void ScanStop() override;
  bool IsScanning() const override { return scanning_; }

  // One read of the room and delivery of what is new; the timer calls it.
  void Poll();

 private:
  friend class ModeScanners;  // pairs the two instances of the mode switch
  void SetPartner(const ChatScanner* partner) { partner_ = partner; }
  // For a client whose room cannot change behind the watch's back (the
  // simulated client, alone or behind a channel, where no room opens on top
  // and every change is told): no fallback poll while the watch holds, so an
  // idle program does not wake and a long idle wait on a virtual clock is one
  // step.
  void TrustWatch() {
    trust_watch_ = true;
    UpdatePolling();
  }

  struct LineSpan {
    std::size_t offset;
    std::size_t length;
    std::uint64_t hash;
  };
  struct RoomState {
    std::string text;  // the last read, with the lines told since
    std::vector<LineSpan> lines;
    // Bytes at the front of `text` that the client trimmed since, as the
    // watch and the text's length tell; the next read confirms them.
    std::size_t cut = 0;
    // Bytes at the front of `text` that a line watch told were trimmed: gone
    // for sure, dropped from `text` and `lines` once they are as long as the
    // rest (Settle), so a told line costs the same in a full room.
    std::size_t dropped = 0;
    bool trims = false;  // the client was seen trimming this room
    bool grew = false;   // the last read found lines added
  };
  struct FoundLine {
    Text screen_name;
    Text text;
  };

  // What a read does with the lines it finds new.
  enum class NewLines { kQueue, kOnlyRemember };
  // Reads `room` (its transcript, when known, saves looking it up).
  void Read(WindowHandle room, NewLines new_lines, WindowHandle transcript = kNoWindow);
  // For the room followed under a text watch: false when the length and the
  // changes told show nothing to read; a trim the watch told of is taken on
  // trust there.
  bool ReadNeeded(RoomState& state, WindowHandle transcript);
  // Makes `text` the last read of `before` and returns how many of its lines
  // were there before (the rest are new).
  static std::size_t TakeRead(RoomState& before, std::string text);
  // Queues the lines of `state` from `first` on.
  void Queue(const RoomState& state, std::size_t first);
  // Drops what a line watch told was trimmed from the front of `state`.
  static void Settle(RoomState& state);
  // A line told by the line watch, with the trim after it.
  void OnLine(const WindowManager::LineAdded& added);
  // Delivers the queued lines from the loop, soon.
  void ScheduleDelivery();
  void Deliver();
  void ForgetClosedRooms();
  // Follows `room` (kNoWindow: none) with a watch on its transcript.
  void Follow(WindowHandle room);
  void OnChange();
  // Sets the poll timers to what the watch and the queue call for.
  void UpdatePolling();
  int Nesting() const;
  static std::size_t Overlap(const RoomState& before, const RoomState& now);
  // Appends the lines of `text` from `from` on (empty lines skipped).
  static void SplitLines(std::string_view text, std::size_t from, std::vector<LineSpan>& lines);

  WindowManager& windows_;
  ChatRoomDriver driver_;
  EventLoop& loop_;
  LineHandler on_line_;
  double interval_;
  bool scanning_ = false;
  std::uint64_t generation_ = 0;     // changes at every start and stop
  EventLoop::TimerId timer_ = 0;     // the short poll
  EventLoop::TimerId fallback_ = 0;  // the rare poll while the watch holds
  WindowHandle current_room_ = kNoWindow;
  std::map<WindowHandle, RoomState> rooms_;
  std::deque<FoundLine> pending_;
  const ChatScanner* partner_ = nullptr;
  WindowManager::WatchId watch_ = 0;
  bool watch_tells_lines_ = false;               // watch_ is a line watch
  WindowHandle watched_transcript_ = kNoWindow;  // the window the watch is on
  bool changed_ = false;                         // told of a change since the last read
  bool retry_ = false;                           // the last read of the room failed
  bool trust_watch_ = false;
  std::optional<EventLoop::TimerId> delivery_;  // a delivery on the loop is due
  int delivering_ = 0;                          // handlers of this instance running, waits included
};

}  // namespace zolva
