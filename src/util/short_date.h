#pragma once
// The current date in the system's short date format (Windows: the user's
// locale; Linux: the C library's locale, "%x").
#include "util/text.h"

namespace zolva {

class DateSource {
 public:
  virtual ~DateSource() = default;
  // Today as the system writes it short. On the loop thread; throws nothing.
  virtual Text ShortDate() = 0;
};

}  // namespace zolva
