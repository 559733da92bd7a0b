/*
 * Formats finished accounting totals as two texts for other programs, one CSV and one JSON. The
 * builders copy the sums they are given; the one figure worked out here is a host's combined
 * seconds in the CSV. Names pass through an escaping helper that first turns them into UTF-8,
 * while numbers and amounts are written bare. Each call builds its text from its argument alone
 * and shares no state with another.
 */
#include "accounting/machine_report.h"

#include <initializer_list>
#include <string_view>

#include "accounting/report.h"
#include "common/text.h"

namespace {

// RFC 4180: a field holding a separator, a quote or a line break is quoted,
// its quotes doubled.
std::string CsvField(std::string_view bytes) {
  // Converted before the search, so quoting is decided on the bytes that are written. The name
  // a"b,c becomes "a""b,c"; a tab, a NUL or a backslash alone brings no quotes.
  std::string text = TextAsUtf8(bytes);
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// Joins fields as they stand, so a name must have been through CsvField first. CsvReport passes
// nine fields for every row, blanks included, which keeps each value under its heading.
std::string CsvRow(std::initializer_list<std::string> fields) {
  std::string row;
  bool first = true;
  for (const std::string& field : fields) {
    if (!first) row += ',';
    first = false;
    row += field;
  }
  row += "\r\n";
  return row;
}

std::string JsonString(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = TextAsUtf8(bytes);
  std::string quoted = "\"";
  for (char c : text) {
    // Plain char may be signed: a UTF-8 byte such as 0xC3 would then be negative, pass the test
    // for less than 0x20 and be escaped.
    auto code = static_cast<unsigned char>(c);
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\b': quoted += "\\b"; break;
      case '\f': quoted += "\\f"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      default:
        if (code < 0x20 || code == 0x7F) {
          quoted += "\\u00";
          quoted += kHex[code >> 4];
          quoted += kHex[code & 0x0F];
        } else {
          quoted += c;
        }
    }
  }
  quoted += '"';
  return quoted;
}

std::string Number(Seconds seconds) { return std::to_string(seconds); }

}  // namespace

std::string CsvReport(const AccountTotals& totals) {
  std::string csv = CsvRow({"kind", "name", "host_number", "prime_seconds", "prime_cost", "non_prime_seconds",
                            "non_prime_cost", "seconds", "cost"});
  for (const HostTotals& host : totals.hosts) {
    csv += CsvRow({"host", host.name ? CsvField(*host.name) : "", Number(host.number), Number(host.prime_seconds),
                   AmountText(host.prime_cost), Number(host.non_prime_seconds), AmountText(host.non_prime_cost),
                   Number(host.prime_seconds + host.non_prime_seconds), ""});
  }
  // The seconds here come from online_seconds and are not added up from the host rows.
  csv += CsvRow({"total", "", "", Number(totals.prime_seconds), AmountText(totals.prime_cost),
                 Number(totals.non_prime_seconds), AmountText(totals.non_prime_cost), Number(totals.online_seconds),
                 AmountText(totals.cost)});
  csv += CsvRow({"non_auto", "", "", "", "", "", "", Number(totals.non_auto_seconds), ""});
  for (const ForumTotals& forum : totals.forums) {
    csv += CsvRow({"forum", CsvField(forum.name), "", "", "", "", "", Number(forum.seconds), ""});
  }
  return csv;
}

std::string JsonReport(const AccountTotals& totals) {
  std::string json = "{\n";
  json += "  \"online_seconds\": " + Number(totals.online_seconds) + ",\n";
  json += "  \"non_auto_seconds\": " + Number(totals.non_auto_seconds) + ",\n";
  json += "  \"hosts\": [";
  for (std::size_t i = 0; i < totals.hosts.size(); ++i) {
    const HostTotals& host = totals.hosts[i];
    // The comma goes before each entry but the first, as JSON allows none after the last.
    json += i == 0 ? "\n" : ",\n";
    // A missing name is a bare null, distinct from an empty name, which gives ""; the CSV leaves
    // the field blank for both.
    json += "    {\"number\": " + Number(host.number) + ", \"name\": " +
            (host.name ? JsonString(*host.name) : "null") + ", \"prime_seconds\": " + Number(host.prime_seconds) +
            ", \"prime_cost\": " + AmountText(host.prime_cost) + ", \"non_prime_seconds\": " +
            Number(host.non_prime_seconds) + ", \"non_prime_cost\": " + AmountText(host.non_prime_cost) + "}";
  }
  // An empty list closes directly as [], without a line of its own for the bracket.
  json += totals.hosts.empty() ? "],\n" : "\n  ],\n";
  json += "  \"totals\": {\"prime_seconds\": " + Number(totals.prime_seconds) + ", \"prime_cost\": " +
          AmountText(totals.prime_cost) + ", \"non_prime_seconds\": " + Number(totals.non_prime_seconds) +
          ", \"non_prime_cost\": " + AmountText(totals.non_prime_cost) + ", \"cost\": " + AmountText(totals.cost) +
          "},\n";
  json += "  \"forums\": [";
  for (std::size_t i = 0; i < totals.forums.size(); ++i) {
    json += i == 0 ? "\n" : ",\n";
    json += "    {\"name\": " + JsonString(totals.forums[i].name) +
            ", \"seconds\": " + Number(totals.forums[i].seconds) + "}";
  }
  json += totals.forums.empty() ? "]\n" : "\n  ]\n";
  json += "}\n";
  return json;
}
