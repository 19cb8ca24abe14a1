#include "app/date_posix/posix_short_date.h"

#include <clocale>
#include <ctime>
#include <string>

namespace zolva {

PosixShortDate::PosixShortDate() { std::setlocale(LC_TIME, ""); }

Text PosixShortDate::ShortDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[128];
  const std::size_t n = std::strftime(buffer, sizeof buffer, "%x", &local);
  const std::string bytes(buffer, n);
  // The locale's encoding is UTF-8 or plain ASCII in every locale we meet.
  return FromUtf8(bytes);
}

}  // namespace zolva
