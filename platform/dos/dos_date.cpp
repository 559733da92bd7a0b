/*
 * Converts local clock time, correcting tm's years since 1900 and zero-based month.
 */
#include "platform/dos/dos_date.h"

#include <ctime>

namespace dos {

Date Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace dos
