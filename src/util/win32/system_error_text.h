#pragma once
// The system's own text for a Windows error code, for reasons shown to the user.
#include <string>

namespace zolva {

std::string SystemErrorText(unsigned long error);

}  // namespace zolva
