/*
 * Checks the form without a terminal, by calling the field bindings directly and comparing the
 * record or its encoded bytes afterwards, and checks the layout by arithmetic. The last test runs
 * the built program instead and gives the output, exit code and files expected when no screen can
 * be opened. Fields are found by index, so the tests depend on the order in which the form adds
 * them.
 */
#include "accounting/rates_form.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "testkit/testkit.h"

namespace {

// Where each field's value lies in the rates file, in editing order.
constexpr std::size_t kFileOffsets[18] = {0,  6,  12, 18, 24, 30, 36, 42, 48,
                                          54, 60, 66, 72, 78, 84, 90, 96, 100};

// The explicit length keeps zero bytes in the string, where a plain C string conversion would stop
// at the first.
std::string Encoded(const RatesRecord& rates) {
  std::uint8_t bytes[kRatesRecordSize];
  EncodeRates(rates, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST(RatesForm, EachFieldEditsItsOwnPartOfTheRecord) {
  RatesRecord rates = DefaultRates();
  forms::EntryForm form = MakeRatesForm(&rates);
  ASSERT_EQ(form.fields().size(), 18u);
  for (std::size_t i = 0; i < form.fields().size(); ++i) {
    SCOPED_TRACE(form.fields()[i].prompt);
    const forms::FormField& field = form.fields()[i];
    // Taken anew for each field, since the changes made through earlier fields stay in the record.
    std::string before = Encoded(rates);
    // Sixteen rates of 6 bytes fill bytes 0 to 95; the two times of 4 bytes follow at 96 and 100.
    bool time = i >= 16;
    // The value must differ from the default, or the bytes would not change and the check for a
    // difference would fail.
    ASSERT_TRUE(field.binding->Take(time ? "01:02:03" : "  1.00"));
    std::string after = Encoded(rates);
    std::size_t width = time ? 4 : 6;
    for (std::size_t at = 0; at < kRatesRecordSize; ++at) {
      bool inside = at >= kFileOffsets[i] && at < kFileOffsets[i] + width;
      if (!inside) {
        EXPECT_EQ(before[at], after[at]) << "byte " << at;
      }
    }
    EXPECT_NE(before.substr(kFileOffsets[i], width), after.substr(kFileOffsets[i], width));
    EXPECT_EQ(field.binding->Show(), time ? "01:02:03" : "  1.00");
    EXPECT_EQ(field.invalid_message, time ? "Invalid time" : "Invalid number");
  }
}

TEST(RatesForm, FieldsAndPromptsLieInsideTheWindowApart) {
  RatesRecord rates = DefaultRates();
  forms::EntryForm form = MakeRatesForm(&rates);
  const forms::WindowLayout& window = form.window();
  EXPECT_EQ(window.left, 7);
  EXPECT_EQ(window.top, 7);
  EXPECT_EQ(window.right, 74);
  EXPECT_EQ(window.bottom, 19);
  EXPECT_EQ(window.header, " Online Rates Information ");
  EXPECT_EQ(window.footer, " <F10> Accepts, <Esc> Aborts ");
  int width = window.right - window.left + 1;
  int height = window.bottom - window.top + 1;
  for (const forms::FormField& field : form.fields()) {
    SCOPED_TRACE(field.prompt);
    // Last column of the prompt: "Network surcharge" is 17 long, so from 44 it ends at 60, and 60
    // < 62 - 1 leaves column 61 blank.
    int prompt_end = field.prompt_column + static_cast<int>(field.prompt.size()) - 1;
    int field_end = field.column + static_cast<int>(field.picture.size()) - 1;
    EXPECT_TRUE(field.row >= 1 && field.row <= height);
    EXPECT_EQ(field.prompt_row, field.row);
    EXPECT_LT(prompt_end, field.column - 1);  // a blank between prompt and field
    EXPECT_LE(field_end, width);
  }
}

struct TimeCase {
  SecondsOfDay seconds;
  const char* shown;
};

TEST(RatesForm, PrimeTimesShowInThePicture) {
  const TimeCase cases[] = {
      {0, "00:00:00"}, {28800, "08:00:00"}, {86399, "23:59:59"}, {90061, "25:01:01"}, {-1, "  :  :  "},
  };
  RatesRecord rates = DefaultRates();
  forms::EntryForm form = MakeRatesForm(&rates);
  for (const TimeCase& c : cases) {
    // The record is changed behind the finished form, so the binding has to read it at each call.
    // 90061 is 25 * 3600 + 61, and its hours show as 25, not wrapped to 1.
    rates.prime_starts = c.seconds;
    EXPECT_EQ(form.fields()[16].binding->Show(), c.shown) << c.seconds;
  }
}

struct TakeCase {
  const char* typed;
  std::optional<SecondsOfDay> seconds;
};

TEST(RatesForm, PrimeTimesReadAsTheAccountingRunReadsTimes) {
  const TakeCase cases[] = {
      {"00:00:00", 0},
      {"23:59:59", 86399},
      {"9 :30:0 ", 9 * 3600 + 30 * 60},  // blanks inside a field drop out
      {" 7: 5: 0", 7 * 3600 + 5 * 60},
      {"12:60:00", 13 * 3600},  // 60 minutes are taken
      {"23:59:60", 0},          // and the day wraps
      {"24:00:00", std::nullopt},
      {"12:61:00", std::nullopt},
      {"12:  :00", std::nullopt},
      {"  :  :  ", std::nullopt},  // an empty time is no time
  };
  for (const TakeCase& c : cases) {
    // A fresh record for each case: prime_ends starts at 68400, which is 19:00:00, and a refused
    // text has to leave exactly that.
    RatesRecord rates = DefaultRates();
    forms::EntryForm form = MakeRatesForm(&rates);
    bool taken = form.fields()[17].binding->Take(c.typed);
    EXPECT_EQ(taken, c.seconds.has_value()) << c.typed;
    EXPECT_EQ(rates.prime_ends, c.seconds.value_or(68400)) << c.typed;
  }
}

TEST(RatesForm, WithoutATerminalTheFormCannotBeSetUp) {
  std::string rates_file = Encoded(DefaultRates());
  const std::string refused =
      "TELACCT 1.1 (14-Mar-92) - Accounting log utility for Telvo\r\n\r\nError initializing entry screen: 6\r\n"
      "The rates form needs a terminal: run telacct /R in one.\r\n";
  testkit::Case no_file;
  no_file.name = "no rates file";
  no_file.arguments = {"/R"};
  no_file.expected_stdout = refused;
  no_file.expected_stderr = "telacct: rates form: not a terminal\n";
  no_file.expected_exit_code = 1;
  no_file.exact_tree = true;
  // Copies the first case, so the other spelling of the option, with a further argument before it,
  // must give the same refusal.
  testkit::Case kept = no_file;
  kept.name = "a rates file stays as it is";
  kept.files = {{"TELVO.RAT", rates_file}};
  kept.arguments = {"feb-92", "-rates"};
  kept.expected_files = kept.files;
  const testkit::Case cases[] = {no_file, kept};
  for (const testkit::Case& c : cases) testkit::RunCase(TELACCT_BIN, c);
}

}  // namespace
