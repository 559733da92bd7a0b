#pragma once

// Today's date from the system clock, in local time.

namespace dos {

struct Date {
  int year = 0;   // e.g. 1992
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
};

Date Today();

}  // namespace dos
