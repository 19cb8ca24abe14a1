#pragma once
// The one owner of a Windows handle: it closes the handle when it goes, with
// the call its kind needs. The kinds name their handle types without
// <windows.h>, so a header can hold an owner and still keep the system
// headers out of its includers.
#include <cstdint>
#include <utility>

// The handle types as <windows.h>, <mmsystem.h> and <msacm.h> declare them.
struct HWAVEOUT__;
struct HACMSTREAM__;
struct HWINEVENTHOOK__;

namespace zolva {

template <class Kind>
class UniqueHandle {
 public:
  using Handle = typename Kind::Handle;

  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Reset(); }

  Handle get() const { return handle_; }
  explicit operator bool() const { return Kind::IsValid(handle_); }
  Handle Release() { return std::exchange(handle_, Kind::None()); }
  // Closes the handle held (if any) and takes `handle`.
  void Reset(Handle handle = Kind::None()) {
    const Handle old = std::exchange(handle_, handle);
    if (Kind::IsValid(old)) Kind::Close(old);
  }
  // Closes now and reports whether the close (which can report a late
  // write error) succeeded.
  bool Close() {
    const Handle old = Release();
    return Kind::IsValid(old) && Kind::Close(old);
  }
  // Where a function that opens through a pointer puts the new handle
  // (waveOutOpen, acmStreamOpen); the handle held before is closed first.
  Handle* Receive() {
    Reset();
    return &handle_;
  }

 private:
  Handle handle_ = Kind::None();
};

namespace win_handle {

// A kernel object (file, event ...): CloseHandle. The open calls report
// failure as null or as INVALID_HANDLE_VALUE, so neither is a handle here.
struct Kernel {
  using Handle = void*;
  static Handle None() { return nullptr; }
  static bool IsValid(Handle h) {
    return h != nullptr && h != reinterpret_cast<Handle>(static_cast<std::intptr_t>(-1));
  }
  static bool Close(Handle h);
};

// A waveOut device: waveOutClose. Its blocks must be handed back first.
struct WaveOut {
  using Handle = HWAVEOUT__*;
  static Handle None() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static bool Close(Handle h);
};

// An ACM conversion stream: acmStreamClose. Its headers must be unprepared
// first.
struct AcmStream {
  using Handle = HACMSTREAM__*;
  static Handle None() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static bool Close(Handle h);
};

// A WinEvent hook: UnhookWinEvent.
struct WinEventHook {
  using Handle = HWINEVENTHOOK__*;
  static Handle None() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static bool Close(Handle h);
};

// An open MCI device, by its id: the close command.
struct MciDevice {
  using Handle = unsigned int;  // MCIDEVICEID
  static Handle None() { return 0; }
  static bool IsValid(Handle h) { return h != 0; }
  static bool Close(Handle h);
};

// A GDI object (a font, a brush): DeleteObject, once nothing selects it.
struct GdiObject {
  using Handle = void*;  // HGDIOBJ
  static Handle None() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static bool Close(Handle h);
};

}  // namespace win_handle

using UniqueWinHandle = UniqueHandle<win_handle::Kernel>;
using UniqueWaveOut = UniqueHandle<win_handle::WaveOut>;
using UniqueAcmStream = UniqueHandle<win_handle::AcmStream>;
using UniqueWinEventHook = UniqueHandle<win_handle::WinEventHook>;
using UniqueMciDevice = UniqueHandle<win_handle::MciDevice>;
using UniqueGdiObject = UniqueHandle<win_handle::GdiObject>;

}  // namespace zolva
