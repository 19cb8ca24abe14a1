#pragma once
// The start/stop face of a chat scanner instance, as the mode switches use it.
//
// The instances come as a pair, one per mode: Chat1 serves MP3 mode, Chat2
// CD mode, and each is the other's partner (ModeScanners in
// chatroom/mode_scanners.h pairs them). One of them scans while the main
// window is loaded; a mode switch hands the room from one to the other
// (SwitchScanning).
namespace zolva {

// Threading: every call on the loop thread, and the lines are delivered
// there. No call throws.
class Scanner {
 public:
  virtual ~Scanner() = default;
  // Both are harmless when repeated.
  // A start while the partner scans takes over where the partner stands: the
  // rooms it has read and the lines it found but has not delivered yet. A
  // start while the partner does not scan begins afresh: the lines present
  // in the open rooms are never reported.
  virtual void ScanStart() = 0;
  // Delivers nothing more, the lines found but not yet delivered included.
  virtual void ScanStop() = 0;
  // Between a ScanStart and the next ScanStop.
  virtual bool IsScanning() const = 0;
};

// The mode switch from `from` to its partner `to`. `to` starts first, while
// `from` still scans, so that it takes over where `from` stands: the lines
// said around the switch (the switch's own announcement, a line right behind
// the command) are served by the new mode. Stopping first would leave no
// instance scanning, and the new one would start afresh past those lines.
inline void SwitchScanning(Scanner& from, Scanner& to) {
  to.ScanStart();
  from.ScanStop();
}

}  // namespace zolva
