#include "chatroom/chat_scanner.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "chatroom/screen_name.h"

namespace zolva {
namespace {

// A fast word-at-a-time hash: equal lines hash equal; unequal ones that
// collide are caught by the byte comparison that confirms an overlap.
std::uint64_t HashLine(std::string_view line) {
  std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ line.size();
  std::size_t i = 0;
  for (; i + 8 <= line.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, line.data() + i, 8);
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 32;
  }
  std::uint64_t rest = 0;
  std::memcpy(&rest, line.data() + i, line.size() - i);
  hash = (hash ^ rest) * 0xC4CEB9FE1A85EC53ull;
  return hash ^ (hash >> 29);
}

// The end of the line that starts at `start`: the next "\r" or "\n". The two
// cursors only move forward, so a whole transcript costs two memchr passes.
class LineBreaks {
 public:
  LineBreaks(std::string_view text, std::size_t from)
      : text_(text), next_cr_(Find('\r', from)), next_lf_(Find('\n', from)) {}
  std::size_t NextBreak(std::size_t start) {
    if (next_cr_ < start) next_cr_ = Find('\r', start);
    if (next_lf_ < start) next_lf_ = Find('\n', start);
    return next_cr_ < next_lf_ ? next_cr_ : next_lf_;
  }

 private:
  std::size_t Find(char c, std::size_t start) const {
    const void* found = std::memchr(text_.data() + start, c, text_.size() - start);
    return found == nullptr
               ? text_.size()
               : static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
  }
  std::string_view text_;
  std::size_t next_cr_;
  std::size_t next_lf_;
};

constexpr std::string_view kNameSeparator = ":\t";

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

void ChatScanner::SplitLines(std::string_view text, std::size_t from,
                             std::vector<LineSpan>& lines) {
  LineBreaks breaks(text, from);
  std::size_t start = from;
  while (start < text.size()) {
    const std::size_t end = breaks.NextBreak(start);
    if (end > start)
      lines.push_back({start, end - start, HashLine(text.substr(start, end - start))});
    start = end;
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
  }
}

ChatScanner::ChatScanner(WindowManager& windows, EventLoop& loop, LineHandler on_line,
                         double interval_seconds)
    : windows_(windows),
      driver_(windows),
      loop_(loop),
      on_line_(std::move(on_line)),
      interval_(interval_seconds > 0 ? interval_seconds : kDefaultInterval) {}

ChatScanner::~ChatScanner() {
  loop_.RemoveTimer(timer_);
  loop_.RemoveTimer(fallback_);
  if (delivery_) loop_.RemoveTimer(*delivery_);
  windows_.Unwatch(watch_);
}

void ChatScanner::ScanStart() {
  if (scanning_) return;
  scanning_ = true;
  ++generation_;
  rooms_.clear();
  pending_.clear();
  if (partner_ != nullptr && partner_->scanning_) {
    rooms_ = partner_->rooms_;
    pending_ = partner_->pending_;
    Follow(partner_->current_room_);
    // The lines taken over are served in this instant, as the partner would
    // have served them, not at the next poll.
    ScheduleDelivery();
    return;
  }
  const std::vector<WindowHandle> rooms = driver_.ChatRooms();
  for (WindowHandle room : rooms) Read(room, NewLines::kOnlyRemember);
  Follow(rooms.empty() ? kNoWindow : rooms.front());
  // A line said after the reads above and before the watch began tells of
  // no change: read the room once more, now that the watch holds, so such a
  // line is answered at once rather than at the next fallback read.
  if (watch_ != 0) {
    Read(current_room_, NewLines::kQueue);
    ScheduleDelivery();
  }
}

void ChatScanner::ScheduleDelivery() {
  if (pending_.empty() || delivery_) return;
  delivery_ = loop_.AddTimer(
      0,
      [this] {
        delivery_.reset();
        Deliver();
      },
      EventLoop::Fires::kOnce);
}

void ChatScanner::UpdatePolling() {
  if (!scanning_) return;
  if (timer_ == 0) timer_ = loop_.AddTimer(interval_, [this] { Poll(); });
  // While the watch holds, the short poll is needed only to deliver lines
  // that wait behind a handler or to retry a failed read; it sleeps on its schedule otherwise, so
  // the moments lines are delivered stay the same.
  const bool watched = watch_ != 0;
  loop_.SetTimerDormant(timer_, watched && pending_.empty() && !retry_);
  if (watched && fallback_ == 0 && !trust_watch_) {
    fallback_ = loop_.AddTimer(std::max(interval_, kWatchedInterval), [this] {
      // With lines queued the short poll is awake and reads as well.
      if (pending_.empty()) Poll();
    });
  } else if ((!watched || trust_watch_) && fallback_ != 0) {
    loop_.RemoveTimer(fallback_);
    fallback_ = 0;
  }
}

void ChatScanner::Follow(WindowHandle room) {
  windows_.Unwatch(watch_);
  watch_ = 0;
  current_room_ = room;
  retry_ = false;
  const WindowHandle transcript = driver_.Transcript(room);
  watched_transcript_ = kNoWindow;
  watch_tells_lines_ = false;
  if (transcript != kNoWindow) {
    // A client that hands over each line saves reading the text at all.
    watch_ = windows_.WatchLines(transcript,
                                 [this](const WindowManager::LineAdded& added) { OnLine(added); });
    watch_tells_lines_ = watch_ != 0;
    if (watch_ == 0) watch_ = windows_.WatchText(transcript, [this] { OnChange(); });
  }
  if (watch_ != 0) watched_transcript_ = transcript;
  UpdatePolling();
}

void ChatScanner::OnLine(const WindowManager::LineAdded& added) {
  if (!scanning_) return;
  auto known = rooms_.find(current_room_);
  const std::size_t before =
      known == rooms_.end() ? 0 : known->second.text.size() - known->second.dropped;
  // The notice continues the last read only when the lengths agree (a text
  // changed in another way, such as a new line limit, is read and compared
  // as a poll would).
  if ((known != rooms_.end() && known->second.cut != 0) ||
      before + added.line_break.size() + added.line.size() != added.length + added.trimmed_bytes) {
    changed_ = true;
    Read(current_room_, NewLines::kQueue, watched_transcript_);
  } else {
    RoomState& state = known != rooms_.end() ? known->second : rooms_[current_room_];
    const std::size_t first = state.lines.size();
    const std::size_t end = state.text.size();
    state.text.append(added.line_break).append(added.line);
    SplitLines(state.text, end, state.lines);
    state.dropped += added.trimmed_bytes;
    if (added.trimmed_bytes > 0) state.trims = true;
    state.grew = state.lines.size() > first;
    Queue(state, first);
    if (state.dropped >= state.text.size() - state.dropped) Settle(state);
  }
  UpdatePolling();
  ScheduleDelivery();
}

void ChatScanner::Settle(RoomState& state) {
  if (state.dropped == 0) return;
  const auto kept = std::lower_bound(
      state.lines.begin(), state.lines.end(), state.dropped,
      [](const LineSpan& span, std::size_t offset) { return span.offset < offset; });
  state.lines.erase(state.lines.begin(), kept);
  for (LineSpan& line : state.lines) line.offset -= state.dropped;
  state.text.erase(0, state.dropped);
  state.dropped = 0;
}

void ChatScanner::OnChange() {
  if (!scanning_) return;
  changed_ = true;
  // The watch told of its own window: no need to look the transcript up.
  Read(current_room_, NewLines::kQueue, watched_transcript_);
  UpdatePolling();
  ScheduleDelivery();
}

int ChatScanner::Nesting() const {
  return delivering_ + (partner_ != nullptr ? partner_->delivering_ : 0);
}

void ChatScanner::ScanStop() {
  if (!scanning_) return;
  scanning_ = false;
  ++generation_;
  loop_.RemoveTimer(timer_);
  timer_ = 0;
  loop_.RemoveTimer(fallback_);
  fallback_ = 0;
  if (delivery_) loop_.RemoveTimer(*delivery_);
  delivery_.reset();
  windows_.Unwatch(watch_);
  watch_ = 0;
  rooms_.clear();
  pending_.clear();
}

void ChatScanner::Poll() {
  if (!scanning_) return;
  const WindowHandle room = driver_.FindChatRoom();
  // No room: its watch tells of nothing more, so poll at the short interval
  // until a room is found again.
  if (room == kNoWindow && watch_ != 0) Follow(kNoWindow);
  if (room != kNoWindow) {
    if (room != current_room_) {
      ForgetClosedRooms();
      Follow(room);
    }
    Read(room, NewLines::kQueue);
  }
  Deliver();
}

void ChatScanner::Deliver() {
  // Each line leaves the queue before its handler runs: a handler that waits
  // lets nested polls deliver the following lines, in order, once each.
  const std::uint64_t generation = generation_;
  while (scanning_ && generation == generation_ && !pending_.empty() && Nesting() < kMaxNesting) {
    const FoundLine line = std::move(pending_.front());
    pending_.pop_front();
    struct Delivering {
      int& count;
      explicit Delivering(int& c) : count(++c) {}
      ~Delivering() { --count; }
      Delivering(const Delivering&) = delete;
      Delivering& operator=(const Delivering&) = delete;
    } delivering(delivering_);
    on_line_(line.screen_name, line.text);
  }
  UpdatePolling();
}

void ChatScanner::ForgetClosedRooms() {
  for (auto it = rooms_.begin(); it != rooms_.end();) {
    if (driver_.Transcript(it->first) == kNoWindow) {
      it = rooms_.erase(it);
    } else {
      ++it;
    }
  }
}

void ChatScanner::Read(WindowHandle room, NewLines new_lines, WindowHandle transcript) {
  if (transcript == kNoWindow) transcript = driver_.Transcript(room);
  if (transcript == kNoWindow) return;
  auto known = rooms_.find(room);
  if (known != rooms_.end()) Settle(known->second);
  if (watch_ != 0 && room == current_room_ && known != rooms_.end() &&
      !known->second.text.empty() && !ReadNeeded(known->second, transcript)) {
    return;
  }
  if (room == current_room_) changed_ = false;
  std::string text = windows_.GetText(transcript);
  // An empty read (a room just opened, or one that closed under us) teaches
  // nothing; keeping the last state means a later read is compared with it.
  // A read that failed while the room has text is tried again at the short
  // interval.
  if (text.empty()) {
    if (room == current_room_) retry_ = windows_.CaptionLength(transcript) > 0;
    return;
  }
  if (room == current_room_) retry_ = false;
  RoomState& state = known != rooms_.end() ? known->second : rooms_[room];
  const std::size_t overlap = TakeRead(state, std::move(text));
  if (new_lines == NewLines::kQueue) Queue(state, overlap);
}

bool ChatScanner::ReadNeeded(RoomState& state, WindowHandle transcript) {
  // The length costs the client a message too: at a change it is asked
  // only where a trim is to be expected (the room trims, and the last read
  // found lines added), so a room that does not trim costs one read a line.
  const bool trim_likely = changed_ && state.trims && state.grew;
  const std::size_t expected = state.text.size() - state.cut;
  const std::size_t length = !changed_ || trim_likely
                                 ? static_cast<std::size_t>(windows_.CaptionLength(transcript))
                                 : expected;
  // Watched: a change would have been told. The length is the cheap guard
  // against a change the watch missed; a trim taken on trust is confirmed
  // by the next poll, in case the watch missed a line added with it.
  if (!changed_ && length == expected && state.cut == 0) return false;
  // The watch tells of a trim on its own: when the text shrank to a line
  // start of the last read, take it as trimmed there without reading. The
  // next read confirms it on the bytes and, if it does not hold, compares
  // with the whole last read as a poll would.
  if (trim_likely && length > 0 && length < expected) {
    const std::size_t cut = state.text.size() - length;
    const auto line = std::lower_bound(
        state.lines.begin(), state.lines.end(), cut,
        [](const LineSpan& span, std::size_t offset) { return span.offset < offset; });
    if (line != state.lines.end() && line->offset == cut) {
      state.cut = cut;
      state.grew = false;
      changed_ = false;
      return false;
    }
  }
  return true;
}

std::size_t ChatScanner::TakeRead(RoomState& before, std::string text) {
  // What the last read holds past a trim the watch told of.
  const std::string_view old_text = std::string_view(before.text).substr(before.cut);
  std::size_t overlap = 0;
  bool trimmed = before.cut > 0;
  if (!old_text.empty() && text.size() >= old_text.size() &&
      text.compare(0, old_text.size(), old_text) == 0 &&
      (text.size() == old_text.size() || IsBreak(text[old_text.size()]))) {
    // Lines added at the end, any trim the watch told of confirmed (the
    // common read at a change): the old lines stand, moved by the trim, and
    // only the tail is split. The general search below would find the same.
    if (before.cut > 0) {
      const auto kept = std::lower_bound(
          before.lines.begin(), before.lines.end(), before.cut,
          [](const LineSpan& span, std::size_t offset) { return span.offset < offset; });
      before.lines.erase(before.lines.begin(), kept);
      for (LineSpan& line : before.lines) line.offset -= before.cut;
    }
    overlap = before.lines.size();
    SplitLines(text, old_text.size(), before.lines);
  } else if (!before.text.empty() && text.size() < before.text.size() &&
             IsBreak(before.text[before.text.size() - text.size() - 1]) &&
             before.text.compare(before.text.size() - text.size(), text.size(), text) == 0) {
    // Old lines trimmed at the front, nothing added.
    const std::size_t cut = before.text.size() - text.size();
    trimmed = true;
    std::vector<LineSpan> lines;
    lines.reserve(before.lines.size());
    for (const LineSpan& line : before.lines) {
      if (line.offset >= cut) lines.push_back({line.offset - cut, line.length, line.hash});
    }
    before.lines = std::move(lines);
    overlap = before.lines.size();
  } else {
    // Anything else: the longest overlap of the old lines' end with the new
    // lines' start.
    RoomState now;
    now.text = std::move(text);
    now.lines.reserve(before.lines.size() + 8);
    SplitLines(now.text, 0, now.lines);
    overlap = Overlap(before, now);
    trimmed = !before.lines.empty();
    text = std::move(now.text);
    before.lines = std::move(now.lines);
  }
  before.text = std::move(text);
  before.cut = 0;
  before.grew = overlap < before.lines.size();
  if (trimmed) before.trims = true;
  return overlap;
}

void ChatScanner::Queue(const RoomState& state, std::size_t first) {
  const RoomTextForm form = windows_.TextForm();
  for (std::size_t i = first; i < state.lines.size(); ++i) {
    const std::string_view line =
        std::string_view(state.text).substr(state.lines[i].offset, state.lines[i].length);
    const std::size_t separator = line.find(kNameSeparator);
    Text name = separator == std::string_view::npos || separator > MaxSpeakerBytes(form)
                    ? Text()
                    : FromRoomBytes(form, line.substr(0, separator));
    if (IsSpeakerName(form, name)) {
      pending_.push_back(
          {std::move(name), FromRoomBytes(form, line.substr(separator + kNameSeparator.size()))});
    } else {
      // No name the server allows: a notice of the client, however it reads.
      pending_.push_back({Text(), FromRoomBytes(form, line)});
    }
  }
}

std::size_t ChatScanner::Overlap(const RoomState& before, const RoomState& now) {
  // The longest run of lines that ends `before` and begins `now`: KMP with the
  // new lines as the pattern and the old lines' tail as the text, so a read
  // costs time linear in the transcript.
  const std::vector<LineSpan>& pattern = now.lines;
  const std::vector<LineSpan>& old_lines = before.lines;
  const std::size_t n = pattern.size();
  if (n == 0 || old_lines.empty()) return 0;
  auto same_hash = [](const LineSpan& a, const LineSpan& b) {
    return a.hash == b.hash && a.length == b.length;
  };
  std::vector<std::size_t> border(n, 0);
  for (std::size_t i = 1, k = 0; i < n; ++i) {
    while (k > 0 && !same_hash(pattern[i], pattern[k])) k = border[k - 1];
    if (same_hash(pattern[i], pattern[k])) ++k;
    border[i] = k;
  }
  std::size_t k = 0;
  for (std::size_t j = old_lines.size() > n ? old_lines.size() - n : 0; j < old_lines.size(); ++j) {
    while (k > 0 && (k == n || !same_hash(old_lines[j], pattern[k]))) k = border[k - 1];
    if (k < n && same_hash(old_lines[j], pattern[k])) ++k;
  }
  // Confirm on the bytes; on a hash collision fall back to the next shorter
  // candidate.
  auto same_bytes = [&](std::size_t length) {
    const std::size_t first_old = old_lines.size() - length;
    for (std::size_t i = 0; i < length; ++i) {
      const LineSpan& a = old_lines[first_old + i];
      const LineSpan& b = pattern[i];
      if (std::memcmp(before.text.data() + a.offset, now.text.data() + b.offset, a.length) != 0) {
        return false;
      }
    }
    return true;
  };
  while (k > 0 && !same_bytes(k)) k = border[k - 1];
  return k;
}

}  // namespace zolva
