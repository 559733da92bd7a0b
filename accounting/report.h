#pragma once

// The accounting report: overall times, time and cost per host with totals,
// and time per forum, two forums to a line.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/account_totals.h"
#include "accounting/run_state.h"

// A duration as h:mm:ss without leading zeros or colons ("0" for none),
// right-aligned in 8 characters. Every digit of the hours is shown, so 100
// hours and more widen the text.
std::string DurationText(Seconds seconds);

// An amount with two decimals (halves of a cent round away from zero).
std::string AmountText(double amount);
// The same right-aligned in 7 characters.
std::string MoneyText(double amount);

// How a host or forum name from a file is to be shown (the console's form
// for text from files); empty: as it is.
using NameForm = std::function<std::string(std::string_view)>;

// The report's lines, without line ends.
std::vector<std::string> ReportLines(const AccountTotals& totals, const NameForm& shown = {});
std::vector<std::string> ReportLines(const RunState& state, const NameForm& shown = {});
