#pragma once
// The short date of the C library's locale ("%x"), taken from the
// environment (LC_ALL, LC_TIME, LANG) once at construction.
#include "util/short_date.h"

namespace zolva {

class PosixShortDate final : public DateSource {
 public:
  PosixShortDate();
  Text ShortDate() override;
};

}  // namespace zolva
