/*
 * Checks the readers and writers of times and dates against worked values, and then the quick
 * readers against the general ones. Dates are day numbers from 1 January 1600, so expected dates
 * are built with DayNumberOf, which is itself checked against plain numbers. Today is passed in as
 * a fixed date, so no result depends on the clock. The last test only compares two ways of
 * reading, so a mistake they share can show only in the tests before it.
 */
#include "accounting/date_time.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Only its year and month can enter a result, so a text of the wrong length gives 1 March, not the
// 20th.
constexpr dos::Date kMarch1992{1992, 3, 20};

TEST(TimeFromText, ReadsTheTimePicture) {
  struct Case {
    const char* text;
    SecondsOfDay expected;
  };
  // 12:34:56 is 12 * 3600 + 34 * 60 + 56 = 45296. 23:60:60 is within the limits of 23, 60 and 60,
  // adds up to 86460 and wraps at 86400 to 60.
  const Case cases[] = {
      {"12:34:56", 45296}, {"00:00:00", 0},     {"23:59:59", 86399},
      {"1:23:45", 0},      {"", 0},             {"123:45:678", 0},   // not 8 characters: 0
      {"12:3x:56", -1},    {"24:00:00", -1},    {"  :  :  ", -1},    {"-1:00:00", -1},
      {" 1: 2: 3", 3723},  {"23:60:60", 60},    {"00:61:00", -1},    {"ab:cd:ef", -1},
      {"12-34-56", 45296},  // the separators are not checked
  };
  for (const Case& c : cases) EXPECT_EQ(TimeFromText(kTimePicture, c.text), c.expected) << c.text;
}

TEST(TimeToText, ShowsTwoDigitFieldsAndBlanksForUnreadable) {
  EXPECT_EQ(TimeToText(0, kTimePicture), "00:00:00");
  EXPECT_EQ(TimeToText(45296, kTimePicture), "12:34:56");
  EXPECT_EQ(TimeToText(90061, kTimePicture), "25:01:01");
  // The two h positions are filled from the right, so of 100 hours only the 00 shows.
  EXPECT_EQ(TimeToText(100 * 3600 + 5, kTimePicture), "00:00:05");
  // Hours are not held in a byte: 256 hours still show as ..56, not 00.
  EXPECT_EQ(TimeToText(256 * 3600, kTimePicture), "56:00:00");
  EXPECT_EQ(TimeToText(-1, kTimePicture), "  :  :  ");
}

TEST(DateFromText, ReadsTheLogDatePicture) {
  DayNumber march14 = DayNumberOf(1992, 3, 14);
  EXPECT_EQ(DateFromText(kLogDatePicture, "14-Mar-92", kMarch1992), march14);
  EXPECT_EQ(DateFromText(kLogDatePicture, "14-mar-92", kMarch1992), march14);
  EXPECT_EQ(DateFromText(kLogDatePicture, "14-MAR-92", kMarch1992), march14);
  EXPECT_EQ(DateFromText(kLogDatePicture, "14 Mar 92", kMarch1992), march14);
  EXPECT_EQ(DateFromText(kLogDatePicture, " 1-Jan-05", kMarch1992), DayNumberOf(1905, 1, 1));
  // Not 9 characters: the first of the current month.
  EXPECT_EQ(DateFromText(kLogDatePicture, "5-Mar-92", dos::Date{2005, 1, 20}), DayNumberOf(2005, 1, 1));
  EXPECT_EQ(DateFromText(kLogDatePicture, "", kMarch1992), DayNumberOf(1992, 3, 1));
}

TEST(DateFromText, RejectsDatesThatDoNotExist) {
  // 29-Feb-00 does not exist because the year 00 is read as 1900, which is no leap year. Blank day
  // or year fields have no digits and fail too.
  const char* bad[] = {"14-Xyz-92", "32-Jan-92", "00-Jan-92", "29-Feb-91", "1x-Mar-92",
                       "  -Mar-92", "14-Mar-  ", "31-Apr-92", "29-Feb-00"};
  for (const char* text : bad) EXPECT_EQ(DateFromText(kLogDatePicture, text, kMarch1992), kBadDate) << text;
  EXPECT_NE(DateFromText(kLogDatePicture, "29-Feb-92", kMarch1992), kBadDate);
  // Only years below 100 have 1900 added, so four y positions can name 2000, a leap year, and the
  // years just outside 1600 to 3999.
  EXPECT_NE(DateFromText("dd-nnn-yyyy", "29-Feb-2000", kMarch1992), kBadDate);
  EXPECT_EQ(DateFromText("dd-nnn-yyyy", "29-Feb-1900", kMarch1992), kBadDate);
  EXPECT_EQ(DateFromText("dd-nnn-yyyy", "01-Jan-1599", kMarch1992), kBadDate);
  EXPECT_EQ(DateFromText("dd-nnn-yyyy", "01-Jan-4000", kMarch1992), kBadDate);
  // Other pictures: month names match on their first three letters.
  EXPECT_EQ(DateFromText("nnnn yyyy", "marc 1992", kMarch1992), DayNumberOf(1992, 3, 1));
  // A picture without d gives day 1, and one without y takes the year of today.
  EXPECT_EQ(DateFromText("nnn", "dec", kMarch1992), DayNumberOf(1992, 12, 1));
}

TEST(DayNumber, CountsFromThe1stOfJanuary1600) {
  EXPECT_EQ(DayNumberOf(1600, 1, 1), 0);
  EXPECT_EQ(DayNumberOf(1601, 1, 1), 366);  // 1600 is a leap year
  EXPECT_EQ(DayOfWeek(DayNumberOf(1600, 1, 1)), 6);
  EXPECT_EQ(DayOfWeek(DayNumberOf(1992, 3, 14)), 6);  // Saturday
  EXPECT_EQ(DayOfWeek(DayNumberOf(1992, 3, 15)), 0);  // Sunday
  EXPECT_EQ(DayOfWeek(DayNumberOf(2026, 12, 20)), 0);
  EXPECT_EQ(DayOfWeek(kBadDate), 7);
  // Days 59 and 60 are 29 February and 1 March 1600, and 365 and 366 the turn of that year. The
  // last three are each a 31 December, of 1899, 1998 and 3998. DateOf starts from a year that is
  // never too late: for 876216 it is 1600 + 876216 / 366 = 3994, and four steps lead to 3998.
  for (DayNumber day : {0, 59, 60, 365, 366, 109572, 145731, 876216}) {
    dos::Date date = DateOf(day);
    EXPECT_EQ(DayNumberOf(date), day) << date.year << "-" << date.month << "-" << date.day;
  }
}

TEST(DateToText, NamesTheLogOfTheMonth) {
  EXPECT_EQ(DateToText(DayNumberOf(1992, 3, 14), kLogNamePicture), "Mar-92");
  EXPECT_EQ(DateToText(DayNumberOf(2005, 1, 31), kLogNamePicture), "Jan-05");
  // Only the last two digits of 2000 fit. Read back through the same picture, this text would give
  // 1900.
  EXPECT_EQ(DateToText(DayNumberOf(2000, 12, 1), kLogDatePicture), "01-Dec-00");
  EXPECT_EQ(DateToText(kBadDate, kLogNamePicture), "   -  ");
}

}  // namespace

namespace {

// The quick readers agree with the pictures' general reading.
TEST(QuickReaders, AgreeWithThePictures) {
  // Fields of two digits take the quick path; a blank or a letter in a field hands the text on to
  // TimeFromText.
  const char* times[] = {"12:34:56", "23:60:60", "24:00:00", " 1:02:03", "1x:00:00", "00:00:0 ", "99:99:99",
                         "12-34-56", "", "1:2:3", "00:00:00"};
  for (const char* text : times) EXPECT_EQ(ClockTimeFromText(text), TimeFromText(kTimePicture, text)) << text;
  const char* dates[] = {"14-Mar-92", "14-mAR-92", "29-Feb-00", "29-Feb-04", "31-Apr-92", "00-Jan-92",
                         " 5-Mar-92", "05-Mar- 2", "14-Xyz-92", "14 Mar 92", "5-Mar-92", "1x-Mar-92", ""};
  for (const char* text : dates) {
    EXPECT_EQ(LogDateFromText(text, kMarch1992), DateFromText(kLogDatePicture, text, kMarch1992)) << text;
  }
  // Every month in every case (and letters that upper-case into one), every
  // day from 00 to 32 and every two-digit year.
  const char* months[] = {"Jan", "FEB", "mar", "aPr", "May", "JUN", "jul", "Aug", "Sep", "oct", "Nov", "DEC",
                          "\x83pr", "M\x83R", "Xyz", "JAM", "ja\xA4", "N\x93V", "DEc"};
  // A byte of 80h or more sends the date to the general reader, while JAM and Xyz stay on the
  // quick path and must find no month there.
  for (const char* month : months) {
    for (int day = 0; day <= 32; ++day) {
      for (int year = 0; year < 100; ++year) {
        char text[48];
        std::snprintf(text, sizeof text, "%02d-%s-%02d", day, month, year);
        // With 19 names, 33 days and 100 years this runs 62,700 times; ASSERT ends the test at the
        // first difference.
        ASSERT_EQ(LogDateFromText(text, kMarch1992), DateFromText(kLogDatePicture, text, kMarch1992)) << text;
      }
    }
  }
}

}  // namespace
