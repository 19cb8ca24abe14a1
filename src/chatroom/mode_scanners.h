#pragma once
// The mode switch's pair of chat scanners over one chat client: Chat1 serves
// MP3 mode and Chat2 CD mode, each the other's partner, so that a switch
// (SwitchScanning in chatroom/scanner.h) hands the room over without losing
// a line. The one wiring of the pair: the program and its tests build it
// here.
#include <utility>

#include "chatroom/chat_scanner.h"
#include "chatroom/window_manager.h"
#include "util/event_loop.h"

namespace zolva {

class ModeScanners {
 public:
  ModeScanners(WindowManager& windows, EventLoop& loop, ChatScanner::LineHandler mp3_lines,
               ChatScanner::LineHandler cd_lines,
               double interval_seconds = ChatScanner::kDefaultInterval)
      : chat1_(windows, loop, std::move(mp3_lines), interval_seconds),
        chat2_(windows, loop, std::move(cd_lines), interval_seconds) {
    chat1_.SetPartner(&chat2_);
    chat2_.SetPartner(&chat1_);
  }
  ModeScanners(const ModeScanners&) = delete;
  ModeScanners& operator=(const ModeScanners&) = delete;

  ChatScanner& chat1() { return chat1_; }
  ChatScanner& chat2() { return chat2_; }
  const ChatScanner& chat1() const { return chat1_; }
  const ChatScanner& chat2() const { return chat2_; }
  // See ChatScanner::TrustWatch.
  void TrustWatch() {
    chat1_.TrustWatch();
    chat2_.TrustWatch();
  }
  // The instance that serves the room: the one scanning, Chat1 when neither.
  ChatScanner& serving() { return chat2_.IsScanning() ? chat2_ : chat1_; }

 private:
  ChatScanner chat1_;
  ChatScanner chat2_;
};

}  // namespace zolva
