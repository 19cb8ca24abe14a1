/*
 * Backs the toolkit factory with Win32; each call builds a new, caller-owned toolkit.
 */
#include "app/win32/win32_toolkit.h"
#include "make_toolkit.h"

namespace zolva {

std::unique_ptr<Toolkit> MakeToolkit() { return std::make_unique<Win32Toolkit>(); }

}  // namespace zolva
