#pragma once
// The short date of the C library's locale ("%x"), taken from the
// environment (LC_ALL, LC_TIME, LANG) once at construction. The locale is
// this object's own: the process's locale is left as it is.
#include <locale.h>

#include "util/short_date.h"

namespace zolva {

class PosixShortDate final : public DateSource {
 public:
  PosixShortDate();
  ~PosixShortDate() override;
  PosixShortDate(const PosixShortDate&) = delete;
  PosixShortDate& operator=(const PosixShortDate&) = delete;

  Text ShortDate() override;

 private:
  locale_t locale_;  // (locale_t)0 when the environment names no usable one
};

}  // namespace zolva
