/*
 * Turns account totals into the report's text lines. Seconds and amounts pass through small
 * formatters into right-aligned fields, and ReportLines joins these to the padded host and forum
 * names. The heading and the dashed rule are typed out by hand, so a changed field width needs a
 * matching change there. No state is kept between calls.
 */
#include "accounting/report.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "accounting/date_time.h"

namespace {

constexpr std::size_t kDurationWidth = 8;
constexpr std::size_t kMoneyWidth = 7;
constexpr std::size_t kHostNameWidth = 42;
// The two spaces of indent plus the 42 of a host name, so the totals start in the same column as
// the host figures.
constexpr std::size_t kTotalsLabelWidth = 44;
constexpr std::size_t kForumNameWidth = 22;

std::string PadRight(std::string_view text, std::size_t width) {
  std::string padded(text);
  if (padded.size() < width) padded.append(width - padded.size(), ' ');
  return padded;
}

std::string PadLeft(std::string_view text, std::size_t width) {
  std::string padded;
  if (text.size() < width) padded.assign(width - text.size(), ' ');
  padded.append(text);
  return padded;
}

// Takes 0 to 99 only: 7 gives "07", while 100 would put a character past '9' in the tens place.
std::string TwoDigits(long long value) {
  return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

// "hh:mm:ss" with every digit of the hours.
std::string ClockText(Seconds seconds) {
  // Every negative duration becomes -1 before the narrowing cast. The limit, 360000 seconds, is
  // where the hours need a third digit.
  if (seconds < 0 || seconds < 100 * 3600) {
    return TimeToText(static_cast<SecondsOfDay>(seconds < 0 ? -1 : seconds), kTimePicture);
  }
  // 363661 seconds are 101 hours with 61 seconds left over, so "101:01:01".
  return std::to_string(seconds / 3600) + ":" + TwoDigits(seconds % 3600 / 60) + ":" + TwoDigits(seconds % 60);
}

// The two columns of time and money that host lines and the totals share.
std::string TimeAndCost(Seconds prime_seconds, double prime_cost, Seconds non_prime_seconds,
                        double non_prime_cost) {
  return DurationText(prime_seconds) + " " + MoneyText(prime_cost) + "  " + DurationText(non_prime_seconds) +
         " " + MoneyText(non_prime_cost);
}

}  // namespace

std::string DurationText(Seconds seconds) {
  std::string clock = ClockText(seconds);
  // Zeros and colons go alike: "00:10:00" becomes "10:00" and "00:00:05" becomes "5". If nothing
  // else is in the text, a single "0" stands for it.
  std::size_t first = clock.find_first_not_of("0:");
  std::string shown = first == std::string::npos ? "0" : clock.substr(first);
  return PadLeft(shown, kDurationWidth);
}

std::string AmountText(double amount) {
  // Cents by the exact value of the amount: x * 100 is exact in long double.
  long double cents = std::roundl(static_cast<long double>(amount) * 100.0L);
  char text[64];
  // Below this limit the rounded cents fit a long long. NaN and infinity fail the comparison, so
  // they never reach the cast.
  if (std::fabs(cents) < 1e18L) {
    auto whole = static_cast<long long>(cents);
    bool negative = whole < 0;
    // The sign is printed apart because -13 / 100 is 0 and would lose it: -0.125 becomes -13 cents
    // and shows as "-0.13". An amount of -0.004 rounds to zero cents and shows as "0.00", without
    // a sign.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(whole) : whole;
    std::snprintf(text, sizeof text, "%s%llu.%02llu", negative ? "-" : "", magnitude / 100, magnitude % 100);
  } else {
    std::snprintf(text, sizeof text, "%.2f", amount);
  }
  return text;
}

std::string MoneyText(double amount) { return PadLeft(AmountText(amount), kMoneyWidth); }

std::vector<std::string> ReportLines(const AccountTotals& totals, const NameForm& shown) {
  // A name is padded by its own length, so that stand-ins for its control
  // bytes keep the columns where they are.
  auto padded_name = [&](std::string_view name, std::size_t width) {
    // The comparison keeps the unsigned subtraction from wrapping when a name is longer than its
    // column. Such a name is not cut; it pushes the figures to the right.
    return shown ? shown(name) + PadRight("", width > name.size() ? width - name.size() : 0) : PadRight(name, width);
  };
  std::vector<std::string> lines;
  lines.push_back("Total time spent online this log: " + DurationText(totals.online_seconds));
  lines.push_back("Non-auto time (manual term, etc): " + DurationText(totals.non_auto_seconds));
  lines.emplace_back();
  lines.emplace_back("Time by host:                                Prime     Cost   NonPrime   Cost");
  for (const HostTotals& host : totals.hosts) {
    lines.push_back("  " + padded_name(host.name ? *host.name : kUnknownHostName, kHostNameWidth) +
                    TimeAndCost(host.prime_seconds, host.prime_cost, host.non_prime_seconds, host.non_prime_cost));
  }
  lines.push_back(std::string(42, ' ') + std::string(37, '-'));
  lines.push_back(PadRight("Totals:", kTotalsLabelWidth) + TimeAndCost(totals.prime_seconds, totals.prime_cost,
                                                                          totals.non_prime_seconds,
                                                                          totals.non_prime_cost));
  std::string total_cost = MoneyText(totals.cost);
  lines.push_back("Total cost this log: $" + total_cost.substr(total_cost.find_first_not_of(' ')));
  lines.emplace_back();
  lines.emplace_back("Time by forum:");

  const auto& forums = totals.forums;
  // Pairs are filled in the order of the totals: three forums give one full line and one with the
  // third alone.
  for (std::size_t i = 0; i < forums.size(); i += 2) {
    std::string line;
    for (std::size_t j = i; j < i + 2 && j < forums.size(); ++j) {
      line += "  " + padded_name(forums[j].name, kForumNameWidth) + DurationText(forums[j].seconds);
      if (j == i) line += "     ";
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> ReportLines(const RunState& state, const NameForm& shown) {
  return ReportLines(TotalsOf(state), shown);
}
