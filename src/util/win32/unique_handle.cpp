#include "util/win32/unique_handle.h"

#include <windows.h>
// In this order: each builds on the types of the one before.
// clang-format off
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>
// clang-format on

#include <type_traits>

namespace zolva::win_handle {

static_assert(std::is_same_v<Kernel::Handle, HANDLE>);
static_assert(std::is_same_v<WaveOut::Handle, HWAVEOUT>);
static_assert(std::is_same_v<AcmStream::Handle, HACMSTREAM>);
static_assert(std::is_same_v<WinEventHook::Handle, HWINEVENTHOOK>);
static_assert(std::is_same_v<MciDevice::Handle, MCIDEVICEID>);

bool Kernel::Close(Handle h) { return CloseHandle(h) != 0; }
bool WaveOut::Close(Handle h) { return waveOutClose(h) == MMSYSERR_NOERROR; }
bool AcmStream::Close(Handle h) { return acmStreamClose(h, 0) == 0; }
bool WinEventHook::Close(Handle h) { return UnhookWinEvent(h) != 0; }
bool GdiObject::Close(Handle h) { return DeleteObject(h) != 0; }
bool MciDevice::Close(Handle h) {
  MCI_GENERIC_PARMS none{};
  return mciSendCommandW(h, MCI_CLOSE, 0, reinterpret_cast<DWORD_PTR>(&none)) == 0;
}

}  // namespace zolva::win_handle
