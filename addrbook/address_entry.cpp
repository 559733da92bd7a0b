/*
 * Converts address entries between one line of separated fields and a record, and brings lines to
 * normal form without building a record. ParseEntry cuts each field to its capacity and
 * FormatEntry trims and joins them; NormaliseEntryLine does both in one pass over the raw bytes,
 * in the same order, so changes to either path must be mirrored in the other. IsPlainEntryLine
 * only inspects a line.
 */
#include "addrbook/address_entry.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"

AddressEntry ParseEntry(std::string_view line) {
  AddressEntry entry;
  std::string_view fields[kEntryFieldCount];
  std::size_t start = 0;
  // A line ending in a separator leaves start equal to the size, giving one last empty field; one
  // step further, substr would throw. Missing fields stay empty, and text after a fifth separator
  // is dropped.
  for (std::size_t k = 0; k < kEntryFieldCount && start <= line.size(); ++k) {
    std::size_t separator = line.find(kFieldSeparator, start);
    if (separator == std::string_view::npos) separator = line.size();
    fields[k] = line.substr(start, separator - start);
    start = separator + 1;
  }
  // A cut falls before a UTF-8 character that would not fit whole.
  entry.name = CutToBytes(fields[0], kNameCapacity);
  entry.address = CutToBytes(fields[1], kAddressCapacity);
  entry.comment1 = CutToBytes(fields[2], kCommentCapacity);
  entry.comment2 = CutToBytes(fields[3], kCommentCapacity);
  entry.comment3 = CutToBytes(fields[4], kCommentCapacity);
  return entry;
}

std::string FormatEntry(const AddressEntry& entry) {
  const std::string_view fields[kEntryFieldCount] = {entry.name.view(), entry.address.view(),
                                                     entry.comment1.view(), entry.comment2.view(),
                                                     entry.comment3.view()};
  std::string line;
  for (std::size_t k = 0; k < kEntryFieldCount; ++k) {
    if (k > 0) line.push_back(kFieldSeparator);
    line.append(Trim(fields[k]));
  }
  // Full fields need up to 296 characters; a line holds 255.
  if (line.size() > kMaxEntryLine) line.resize(CutToBytes(line, kMaxEntryLine).size());
  return line;
}

namespace {

constexpr std::size_t kCapacities[kEntryFieldCount] = {kNameCapacity, kAddressCapacity, kCommentCapacity,
                                                       kCommentCapacity, kCommentCapacity};

// Without the cast, UTF-8 bytes would count as blanks where char is signed: 0xC3 would be -61
// rather than 195.
bool TrimsAway(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

// The caller's buffer must not overlap the line and needs room for all 296 characters, as the
// limit of 255 shortens only the returned size, not what is written.
std::size_t NormaliseEntryLine(std::string_view line, char* out) {
  char* const first = out;
  const char* rest = line.data();  // null once the line has no further separator
  const char* const end = line.data() + line.size();
  for (std::size_t k = 0; k < kEntryFieldCount; ++k) {
    if (k > 0) *out++ = kFieldSeparator;
    if (rest == nullptr) continue;
    const char* separator = static_cast<const char*>(std::memchr(rest, kFieldSeparator, end - rest));
    std::size_t size = static_cast<std::size_t>((separator != nullptr ? separator : end) - rest);
    // Cutting comes before trimming, so leading blanks use up capacity.
    std::string_view field = Trim(CutToBytes(std::string_view(rest, size), kCapacities[k]));
    std::memcpy(out, field.data(), field.size());
    out += field.size();
    rest = separator != nullptr ? separator + 1 : nullptr;
  }
  return CutToBytes(std::string_view(first, static_cast<std::size_t>(out - first)), kMaxEntryLine).size();
}

// The name's size is stored as soon as the first field passes, so it may be set even when a later
// field makes the result false.
bool IsPlainEntryLine(std::string_view line, std::size_t* name_size) {
  if (line.size() > kMaxEntryLine) return false;
  const char* field = line.data();
  const char* const end = line.data() + line.size();
  for (std::size_t k = 0; k < kEntryFieldCount; ++k) {
    const char* separator = static_cast<const char*>(std::memchr(field, kFieldSeparator, end - field));
    // Five fields exactly, none over its capacity or with a blank at either end.
    if ((separator == nullptr) != (k == kEntryFieldCount - 1)) return false;
    const char* field_end = separator != nullptr ? separator : end;
    const std::size_t size = static_cast<std::size_t>(field_end - field);
    if (size > kCapacities[k]) return false;
    if (size > 0 && (TrimsAway(*field) || TrimsAway(field_end[-1]))) return false;
    if (k == 0 && name_size != nullptr) *name_size = size;
    field = field_end + 1;
  }
  return true;
}
