/*
 * Sends typed lines through the simulated client's entry box, finds the newest line's links and
 * recalls sent lines. The history is a list with a cursor that Add parks past the end and Older
 * and Newer move.
 */
#include "app/room_entry.h"

#include "chatroom/screen_name.h"

namespace zolva {

void TypeInRoom(SimulatedAol& aol, WindowHandle room, EventLoop& loop, const Text& line) {
  loop.Post([&aol, room, line] {
    const WindowHandle transcript = aol.FindChild(room, kNoWindow, "RICHCNTL");
    // The search goes on from the transcript, a control of the same class, so the entry is the
    // second one.
    const WindowHandle entry = aol.FindChild(room, transcript, "RICHCNTL");
    if (transcript == kNoWindow || entry == kNoWindow) return;
    // In the room's own form: on IRC every character, whatever the code page.
    aol.SetText(entry, ToRoomBytes(aol.TextForm(), line));
    aol.SendChar(entry, 13);
  });
}

std::vector<bool> NewestLineLinks(const SimulatedAol& aol, WindowHandle room, const Text& speaker,
                                  const Text& text) {
  const Transcript* transcript = aol.RoomTranscript(room);
  if (transcript == nullptr || transcript->lines().empty()) return {};
  const Transcript::Line& newest = transcript->lines().back();
  if (newest.speaker != speaker || newest.text != text) return {};
  return newest.linked;
}

void EntryHistory::Add(const Text& line) {
  if (!line.empty() && (lines_.empty() || lines_.back() != line)) {
    lines_.push_back(line);
    if (lines_.size() > kLimit) lines_.erase(lines_.begin());
  }
  // Done for an empty or repeated line too: any send ends browsing.
  at_ = lines_.size();
  draft_.clear();
}

std::optional<Text> EntryHistory::Older(const Text& shown) {
  if (at_ == 0) return std::nullopt;
  // Only the first step up saves the draft; on later steps `shown` is a recalled line.
  if (at_ == lines_.size()) draft_ = shown;
  return lines_[--at_];
}

std::optional<Text> EntryHistory::Newer() {
  if (at_ >= lines_.size()) return std::nullopt;
  if (++at_ == lines_.size()) return draft_;
  return lines_[at_];
}

}  // namespace zolva
