#pragma once
// The short date in the user's locale format (GetDateFormatW, DATE_SHORTDATE).
#include "util/short_date.h"

namespace zolva {

class Win32ShortDate final : public DateSource {
 public:
  Text ShortDate() override;
};

}  // namespace zolva
