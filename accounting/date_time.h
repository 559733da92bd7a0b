#pragma once

// Dates and times as the accounting program reads and writes them, through
// pictures: in a picture `h` `m` `s` `d` `y` mark digit positions, `n` marks
// month-name letters, and every other character stands for itself.
// The pictures in use are "hh:mm:ss", "dd-nnn-yy" and "nnn-yy".

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_date.h"

// Seconds since midnight, or a duration in seconds; -1 when unreadable.
using SecondsOfDay = std::int32_t;
// Days since 1 January 1600 (day 0); -1 when unreadable.
using DayNumber = std::int32_t;

constexpr SecondsOfDay kBadTime = -1;
constexpr DayNumber kBadDate = -1;

constexpr std::string_view kTimePicture = "hh:mm:ss";
constexpr std::string_view kLogDatePicture = "dd-nnn-yy";
constexpr std::string_view kLogNamePicture = "nnn-yy";

// 0 Sunday to 6 Saturday; 7 for an unreadable date.
inline int DayOfWeek(DayNumber day) { return day < 0 ? 7 : (day + 6) % 7; }

// The day number of a calendar date; -1 unless the year is 1600 to 3999 and
// the month and day exist.
DayNumber DayNumberOf(int year, int month, int day);
DayNumber DayNumberOf(const dos::Date& date);
// The calendar date of a day number (which must not be -1).
dos::Date DateOf(DayNumber day);

// Reads a time. A text not as long as the picture reads as 0; a field that is
// empty or not a number, hours above 23, or minutes or seconds above 60 give -1.
SecondsOfDay TimeFromText(std::string_view picture, std::string_view text);

// TimeFromText(kTimePicture, text), quick for fields of two digits (the log
// parser reads one or two times a line).
inline SecondsOfDay ClockTimeFromText(std::string_view text) {
  if (text.size() != kTimePicture.size()) return 0;
  auto digit = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(text[i]) - '0'); };
  unsigned h1 = digit(0), h2 = digit(1), m1 = digit(3), m2 = digit(4), s1 = digit(6), s2 = digit(7);
  if (h1 > 9 || h2 > 9 || m1 > 9 || m2 > 9 || s1 > 9 || s2 > 9) {
    return TimeFromText(kTimePicture, text);  // blanks or worse
  }
  unsigned hours = h1 * 10 + h2, minutes = m1 * 10 + m2, seconds = s1 * 10 + s2;
  if (hours > 23 || minutes > 60 || seconds > 60) return kBadTime;
  return static_cast<SecondsOfDay>((hours * 3600 + minutes * 60 + seconds) % 86400);
}

// Reads a date. A text not as long as the picture gives the first day of
// `today`'s month; a two-digit year below 100 lies in the 1900s; month names
// match on their first three letters in any case. -1 when it does not read.
DayNumber DateFromText(std::string_view picture, std::string_view text, const dos::Date& today);
DayNumber DateFromText(std::string_view picture, std::string_view text);  // today from the clock
// DateFromText(kLogDatePicture, text, today), quick for fields of two digits.
DayNumber LogDateFromText(std::string_view text, const dos::Date& today);

// Shows a date: month names by their first three letters (*Mar*), years by as
// many trailing digits as the picture has `y`s. Blanks for digits when -1.
std::string DateToText(DayNumber day, std::string_view picture);

// Shows a time: hours are seconds div 3600 (the picture shows their trailing
// digits), minutes and seconds the rest, with leading zeros. -1 (or any
// negative value) shows the picture with blanks for the digits.
std::string TimeToText(SecondsOfDay seconds, std::string_view picture);
