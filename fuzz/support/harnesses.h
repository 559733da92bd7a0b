#pragma once

// One harness per input the programs read: each runs the program's own logic
// on the bytes given, in a scratch directory, and aborts when a result breaks
// what the program promises. The fuzz targets and the regression test both
// call them.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzz {

// telacct over HOSTS.DB, TELVO.RAT and the month's log, in that order
// (SplitFiles).
void RunTelacct(const std::uint8_t* data, std::size_t size);
// outxlat over a KORVA outbox.
void RunOutxlat(const std::uint8_t* data, std::size_t size);
// bookord over ADDRBOOK.DB.
void RunBookord(const std::uint8_t* data, std::size_t size);
// bookimp over USERID.CIS and then, when present, an existing ADDRBOOK.DB.
void RunBookimp(const std::uint8_t* data, std::size_t size);
// libcut over a catalog.
void RunLibcut(const std::uint8_t* data, std::size_t size);
// The undo journal's reader and its roll back: the bytes as the journal of
// a folder of files (records that read are pointed at that folder).
void RunJournal(const std::uint8_t* data, std::size_t size);
// gifview showing the bytes as a picture file on the emulated adapter named.
void RunGifview(std::string_view adapter, const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
