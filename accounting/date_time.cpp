#include "accounting/date_time.h"

#include <algorithm>
#include <array>

#include "common/text.h"

namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// The first three letters, as they are matched.
constexpr std::array<std::string_view, 12> kUpperMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                           "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

constexpr int kFirstYear = 1600;
constexpr int kLastYear = 3999;
constexpr int kSecondsPerDay = 86400;

constexpr bool IsLeapYear(int year) {
  return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) && year % 4000 != 0;
}

constexpr std::array<int, 12> kDaysInMonth = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr int DaysInMonth(int year, int month) {
  return month == 2 && IsLeapYear(year) ? 29 : kDaysInMonth[month - 1];
}

// Leap years from 1600 up to but not including `year`.
constexpr int LeapYearsBefore(int year) {
  auto count = [](int y) { return y / 4 - y / 100 + y / 400; };  // leap years in 1..y
  return count(year - 1) - count(kFirstYear - 1);
}

constexpr int DaysBeforeYear(int year) { return 365 * (year - kFirstYear) + LeapYearsBefore(year); }

// Three upper-case letters as one number, for a quick month search.
constexpr unsigned MonthKey(std::string_view letters) {
  return static_cast<unsigned>(letters[0]) << 16 | static_cast<unsigned>(letters[1]) << 8 |
         static_cast<unsigned>(letters[2]);
}

constexpr std::array<unsigned, 12> kMonthKeys = {MonthKey("JAN"), MonthKey("FEB"), MonthKey("MAR"), MonthKey("APR"),
                                                 MonthKey("MAY"), MonthKey("JUN"), MonthKey("JUL"), MonthKey("AUG"),
                                                 MonthKey("SEP"), MonthKey("OCT"), MonthKey("NOV"), MonthKey("DEC")};

// Month keys go to 16 places by one multiplication, a different place for
// each month, so that a key is matched with one compare.
constexpr int kMonthPlaceBits = 4;
constexpr std::uint32_t kMonthMultiplier = 1909217;  // the smallest odd one that parts the months
constexpr unsigned MonthPlace(unsigned key, std::uint32_t multiplier) {
  return static_cast<std::uint32_t>(key * multiplier) >> (32 - kMonthPlaceBits);
}
static_assert([] {
  bool used[1 << kMonthPlaceBits] = {};
  for (unsigned key : kMonthKeys) {
    if (used[MonthPlace(key, kMonthMultiplier)]) return false;
    used[MonthPlace(key, kMonthMultiplier)] = true;
  }
  return true;
}(), "every month needs a place of its own");
struct MonthPlaceEntry {
  unsigned key = 0;  // no key of three letters is 0
  int month = 0;
};
constexpr std::array<MonthPlaceEntry, 1 << kMonthPlaceBits> kMonthPlaces = [] {
  std::array<MonthPlaceEntry, 1 << kMonthPlaceBits> places{};
  for (std::size_t m = 0; m < kMonthKeys.size(); ++m) {
    places[MonthPlace(kMonthKeys[m], kMonthMultiplier)] = MonthPlaceEntry{kMonthKeys[m], static_cast<int>(m) + 1};
  }
  return places;
}();

// 1 to 12 for the key of a month's first three letters, else 0.
int MonthOfKey(unsigned key) {
  const MonthPlaceEntry& entry = kMonthPlaces[MonthPlace(key, kMonthMultiplier)];
  return entry.key == key ? entry.month : 0;
}

// The day numbers of the first days of the months from January 1900 to
// January 2000, for the two-digit years of the log.
constexpr std::array<DayNumber, 100 * 12 + 1> kFirstDayOfMonth1900s = [] {
  std::array<DayNumber, 100 * 12 + 1> first{};
  DayNumber day = DaysBeforeYear(1900);
  for (int month = 0; month < 100 * 12; ++month) {
    first[static_cast<std::size_t>(month)] = day;
    day += DaysInMonth(1900 + month / 12, month % 12 + 1);
  }
  first[100 * 12] = day;
  return first;
}();

// The number under the positions of one picture letter: the digits found
// there, blanks dropped. It reads when it has 1 to 9 digits and nothing else.
struct Field {
  int value = 0;
  int digits = 0;
  bool present = false;  // the picture has the letter
  bool bad = false;      // a character that is neither a digit nor a blank

  void Add(char c) {
    present = true;
    if (c == ' ') return;
    if (c < '0' || c > '9' || digits == 9) {
      bad = true;
      return;
    }
    value = value * 10 + (c - '0');
    ++digits;
  }
  // The value, or -1 when the field is empty or not a number.
  int Number() const { return bad || digits == 0 ? -1 : value; }
};

// Writes `value` into the positions of `letter`, last digit last; the digits
// that do not fit are dropped from the front.
void PutNumber(std::string& text, std::string_view picture, char letter, long long value) {
  for (std::size_t i = picture.size(); i-- > 0;) {
    if (picture[i] != letter) continue;
    text[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

std::string BlankDigits(std::string_view picture) {
  std::string text(picture);
  for (char& c : text) {
    if (c == 'h' || c == 'm' || c == 's' || c == 'd' || c == 'y' || c == 'n') c = ' ';
  }
  return text;
}

}  // namespace

DayNumber DayNumberOf(int year, int month, int day) {
  if (year < kFirstYear || year > kLastYear || month < 1 || month > 12) return kBadDate;
  if (day < 1 || day > DaysInMonth(year, month)) return kBadDate;
  static constexpr std::array<int, 12> kDaysBeforeMonth = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int leap_day = month > 2 && IsLeapYear(year) ? 1 : 0;
  return DaysBeforeYear(year) + kDaysBeforeMonth[month - 1] + leap_day + day - 1;
}

DayNumber DayNumberOf(const dos::Date& date) { return DayNumberOf(date.year, date.month, date.day); }

dos::Date DateOf(DayNumber day) {
  int year = kFirstYear + day / 366;
  while (DaysBeforeYear(year + 1) <= day) ++year;
  int rest = day - DaysBeforeYear(year);
  int month = 1;
  while (rest >= DaysInMonth(year, month)) rest -= DaysInMonth(year, month++);
  return dos::Date{year, month, rest + 1};
}

SecondsOfDay TimeFromText(std::string_view picture, std::string_view text) {
  if (text.size() != picture.size()) return 0;
  Field hours, minutes, seconds;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    switch (picture[i]) {
      case 'h': hours.Add(text[i]); break;
      case 'm': minutes.Add(text[i]); break;
      case 's': seconds.Add(text[i]); break;
      default: break;
    }
  }
  int parts[3] = {0, 0, 0};
  const Field* fields[3] = {&hours, &minutes, &seconds};
  for (int i = 0; i < 3; ++i) {
    if (!fields[i]->present) continue;
    parts[i] = fields[i]->Number();
    if (parts[i] < 0) return kBadTime;
  }
  if (parts[0] > 23 || parts[1] > 60 || parts[2] > 60) return kBadTime;
  return (parts[0] * 3600 + parts[1] * 60 + parts[2]) % kSecondsPerDay;
}

DayNumber DateFromText(std::string_view picture, std::string_view text, const dos::Date& today) {
  if (text.size() != picture.size()) return DayNumberOf(today.year, today.month, 1);
  Field day_field, year_field;
  char letters[3] = {0, 0, 0};
  std::size_t letter_count = 0;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    switch (picture[i]) {
      case 'd': day_field.Add(text[i]); break;
      case 'y': year_field.Add(text[i]); break;
      case 'n':
        if (letter_count < 3) letters[letter_count] = UpperCase(text[i]);
        ++letter_count;
        break;
      default: break;
    }
  }
  int day = day_field.present ? day_field.Number() : 1;
  int year = year_field.present ? year_field.Number() : today.year;
  if (day < 0 || year < 0) return kBadDate;
  if (year_field.present && year < 100) year += 1900;
  int month = today.month;
  if (letter_count > 0) {
    month = 0;
    std::string_view typed(letters, std::min<std::size_t>(letter_count, 3));  // names match on three letters
    for (std::size_t m = 0; m < kUpperMonths.size() && month == 0; ++m) {
      if (typed == kUpperMonths[m].substr(0, typed.size())) month = static_cast<int>(m) + 1;
    }
    if (month == 0) return kBadDate;
  }
  return DayNumberOf(year, month, day);
}

DayNumber LogDateFromText(std::string_view text, const dos::Date& today) {
  if (text.size() != kLogDatePicture.size()) return DayNumberOf(today.year, today.month, 1);
  auto digit = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(text[i]) - '0'); };
  const unsigned d[4] = {digit(0), digit(1), digit(7), digit(8)};
  if ((d[0] > 9) | (d[1] > 9) | (d[2] > 9) | (d[3] > 9)) {
    return DateFromText(kLogDatePicture, text, today);  // blanks or worse
  }
  if (((text[3] | text[4] | text[5]) & 0x80) != 0) {
    return DateFromText(kLogDatePicture, text, today);  // letters of the country case map
  }
  auto upper = [&](std::size_t i) {
    auto code = static_cast<unsigned char>(text[i]);
    return static_cast<unsigned>(code - 'a') <= 'z' - 'a' ? code - 32u : code;
  };
  const int month = MonthOfKey(upper(3) << 16 | upper(4) << 8 | upper(5));
  if (month == 0) return kBadDate;
  // Two-digit years lie in the 1900s: their months start at known days.
  const std::size_t index = (d[2] * 10 + d[3]) * 12 + static_cast<unsigned>(month - 1);
  const unsigned day = d[0] * 10 + d[1];
  const DayNumber first = kFirstDayOfMonth1900s[index];
  if (day < 1 || first + static_cast<DayNumber>(day) > kFirstDayOfMonth1900s[index + 1]) return kBadDate;
  return first + static_cast<DayNumber>(day) - 1;
}

DayNumber DateFromText(std::string_view picture, std::string_view text) {
  return DateFromText(picture, text, dos::Today());
}

std::string DateToText(DayNumber day, std::string_view picture) {
  if (day < 0) return BlankDigits(picture);
  dos::Date date = DateOf(day);
  std::string text(picture);
  PutNumber(text, picture, 'd', date.day);
  PutNumber(text, picture, 'y', date.year);
  std::string_view name = kMonthNames[date.month - 1];
  std::size_t letter = 0;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    if (picture[i] == 'n') text[i] = letter < 3 && letter < name.size() ? name[letter++] : ' ';
  }
  return text;
}

std::string TimeToText(SecondsOfDay seconds, std::string_view picture) {
  if (seconds < 0) return BlankDigits(picture);
  std::string text(picture);
  PutNumber(text, picture, 'h', seconds / 3600);
  PutNumber(text, picture, 'm', seconds % 3600 / 60);
  PutNumber(text, picture, 's', seconds % 60);
  return text;
}
