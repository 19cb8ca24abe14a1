#pragma once
#include <memory>

#include "app/toolkit.h"

namespace zolva {

// The platform's windowing toolkit (picked by CMake).
std::unique_ptr<Toolkit> MakeToolkit();

}  // namespace zolva
