#pragma once
// The start/stop face of a chat scanner instance, as the mode switches use it.
namespace zolva {

class Scanner {
 public:
  virtual ~Scanner() = default;
  // Both are harmless when repeated.
  virtual void ScanStart() = 0;
  virtual void ScanStop() = 0;
  virtual bool IsScanning() const = 0;
};

}  // namespace zolva
