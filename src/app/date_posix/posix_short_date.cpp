#include "app/date_posix/posix_short_date.h"

#include <ctime>
#include <string>

namespace zolva {

PosixShortDate::PosixShortDate() : locale_(newlocale(LC_TIME_MASK, "", locale_t{})) {
  // A locale the environment names but the system lacks: the C locale's date.
  if (locale_ == locale_t{}) locale_ = newlocale(LC_TIME_MASK, "C", locale_t{});
}

PosixShortDate::~PosixShortDate() {
  if (locale_ != locale_t{}) freelocale(locale_);
}

Text PosixShortDate::ShortDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[128];
  const std::size_t n = locale_ != locale_t{}
                            ? strftime_l(buffer, sizeof buffer, "%x", &local, locale_)
                            : std::strftime(buffer, sizeof buffer, "%x", &local);
  const std::string bytes(buffer, n);
  // The locale's encoding is UTF-8 or plain ASCII in every locale we meet.
  return FromUtf8(bytes);
}

}  // namespace zolva
