/*
 * Backs the toolkit factory with FLTK; linking a second MakeToolkit definition would clash.
 */
#include "app/fltk/fltk_toolkit.h"
#include "make_toolkit.h"

namespace zolva {

std::unique_ptr<Toolkit> MakeToolkit() { return std::make_unique<FltkToolkit>(); }

}  // namespace zolva
