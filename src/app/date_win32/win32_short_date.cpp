/*
 * Asks Windows for the current date in the user's short format.
 */
#include "app/date_win32/win32_short_date.h"

#include <windows.h>

namespace zolva {

Text Win32ShortDate::ShortDate() {
  wchar_t buffer[128];
  const int n = GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, buffer,
                               static_cast<int>(sizeof buffer / sizeof buffer[0]));
  // n counts the terminating null; 0 means the call failed.
  if (n <= 1) return {};
  return Text(reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(n - 1));
}

}  // namespace zolva
