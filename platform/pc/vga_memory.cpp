// The VGA model: video memory as the CPU sees it (planes with their latches
// and write modes, packed 256-colour memory, text memory).

#include "platform/pc/vga.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/vga_registers.h"

namespace pc {

using namespace vga_registers;

// Turns a CPU address into an offset within the window chosen by bits 2-3 of the miscellaneous
// register, so a change to that register moves the window within a mode. False means that the
// address lies outside the window, and offset is then left unset.
bool Vga::Decode(std::uint32_t address, std::uint32_t& offset) const {
  switch ((graphics_[kMiscellaneous] >> 2) & 3) {
    case 0:
      if (address < 0xA0000 || address >= 0xC0000) return false;
      offset = address - 0xA0000;
      return true;
    case 1:
      if (address < 0xA0000 || address >= 0xB0000) return false;
      offset = address - 0xA0000;
      return true;
    case 2:
      if (address < 0xB0000 || address >= 0xB8000) return false;
      offset = address - 0xB0000;
      return true;
    default:
      if (address < 0xB8000 || address >= 0xC0000) return false;
      offset = address - 0xB8000;
      return true;
  }
}

// Loads the latches from all four planes before picking the result, so a read whose value is
// thrown away still decides what later writes combine with.
std::uint8_t Vga::ReadPlanar(std::uint32_t offset) {
  latch_ = planes_[offset & kPlaneMask];
  if (graphics_[kGraphicsMode] & 0x08) {  // read mode 1: colour compare
    // A set bit marks a plane that takes part and differs. A pixel of colour 5 compared with 5
    // differs nowhere and yields a 1; with the don't-care register at 0 no plane takes part and
    // the result is FFh.
    std::uint32_t difference = (latch_ ^ Expand(graphics_[kColourCompare] & 0x0F)) & Expand(graphics_[kColourDontCare] & 0x0F);
    std::uint8_t any = static_cast<std::uint8_t>(difference | (difference >> 8) | (difference >> 16) | (difference >> 24));
    return static_cast<std::uint8_t>(~any);
  }
  return static_cast<std::uint8_t>(latch_ >> (8 * (graphics_[kReadMapSelect] & 3)));
}

// Combines the old cell, the latches of the last read and the CPU's byte through write_path_. That
// is a stored form of the graphics registers and the map mask, so it has to be rebuilt when one of
// them changes.
void Vga::WritePlanar(std::uint32_t offset, std::uint8_t value) {
  PlanesWritten(offset & kPlaneMask);
  std::uint32_t& cell = planes_[offset & kPlaneMask];
  cell = write_path_.Cell(cell, latch_, value);
}

// The layout of mode_ picks the memory, and the planar case alone touches the latches. Offsets
// past the end of memory wrap instead of failing.
bool Vga::Read8(std::uint32_t address, std::uint8_t& value) {
  std::uint32_t offset;
  if (!Decode(address, offset)) return false;
  switch (mode_.layout) {
    case Layout::kPlanar:
      value = ReadPlanar(offset + read_base_);
      return true;
    case Layout::kLinear256:
      value = linear_[(offset + read_base_) & linear_mask_];
      return true;
    default:
      value = text_[(offset + read_base_) & 0xFFFF];
      return true;
  }
}

bool Vga::Write8(std::uint32_t address, std::uint8_t value) {
  std::uint32_t offset;
  if (!Decode(address, offset)) return false;
  switch (mode_.layout) {
    case Layout::kPlanar:
      WritePlanar(offset + write_base_, value);
      return true;
    case Layout::kLinear256:
      LinearWritten(((offset + write_base_) & linear_mask_) + 1);
      linear_[(offset + write_base_) & linear_mask_] = value;
      return true;
    default:
      text_memory_ = TextMemory::kWritten;
      text_[(offset + write_base_) & 0xFFFF] = value;
      return true;
  }
}

bool Vga::LinearRun(std::uint32_t address, std::size_t count, std::uint32_t* start) const {
  if (mode_.layout != Layout::kLinear256) return false;
  std::uint32_t offset;
  std::uint32_t last;
  // The window is one unbroken range, so testing the first and the last byte covers the whole run.
  if (!Decode(address, offset) || !Decode(static_cast<std::uint32_t>(address + count - 1), last)) return false;
  *start = (offset + write_base_) & linear_mask_;
  // A run that would wrap is refused: in 256K, start 3FFF0h with 20h bytes ends at 40010h. Write8
  // wraps such bytes to the start of memory, which a single copy cannot do.
  return *start + count <= linear_.size();
}

// False leaves memory untouched, so the caller still has the bytes to write in another way.
bool Vga::WriteBlock(std::uint32_t address, const std::uint8_t* bytes, std::size_t count) {
  std::uint32_t start;
  if (!LinearRun(address, count, &start)) return false;
  LinearWritten(static_cast<std::uint32_t>(start + count));
  std::memcpy(&linear_[start], bytes, count);
  return true;
}

bool Vga::FillBlock(std::uint32_t address, std::uint8_t value, std::size_t count) {
  std::uint32_t start;
  if (!LinearRun(address, count, &start)) return false;
  LinearWritten(static_cast<std::uint32_t>(start + count));
  std::memset(&linear_[start], value, count);
  return true;
}

template <int kWriteMode, int kFunction>
[[gnu::always_inline]] inline void Vga::ReadThenWritePlanar(std::uint32_t offset, const std::uint8_t* bytes, std::size_t count) {
  // Works on local copies, so the members need not be read again after a store; latch_ is written
  // back at the end.
  const vga_registers::PlanarWrite path = write_path_;
  std::uint32_t* const planes = planes_.data();
  const std::uint32_t read_at = (offset + read_base_) & kPlaneMask, write_at = (offset + write_base_) & kPlaneMask;
  std::uint32_t latch = latch_;
  if (read_at == write_at && write_at + count <= kPlaneBytes) {
    // Each byte's latches are the byte itself.
    std::uint32_t* cells = planes + write_at;
    // With equal start cells and no wrap, the cell just read serves both as the old content and as
    // the latches. One mark for the last cell then covers the run.
    for (std::size_t i = 0; i < count; ++i) {
      latch = cells[i];
      cells[i] = path.CellWith<kWriteMode, kFunction>(latch, latch, bytes[i], path.bit_mask, path.bit_mask_planes);
    }
    PlanesWritten(static_cast<std::uint32_t>(write_at + count - 1));
  } else {
    // Taken for different banks or a wrap. Read and write offsets wrap separately, and a byte's
    // read comes directly before its write. That order shows where the ranges overlap: with the
    // write one cell ahead, the second read sees the first write.
    for (std::size_t i = 0; i < count; ++i) {
      latch = planes[(read_at + i) & kPlaneMask];
      const std::uint32_t at = (write_at + i) & kPlaneMask;
      PlanesWritten(at);
      planes[at] = path.CellWith<kWriteMode, kFunction>(planes[at], latch, bytes[i], path.bit_mask, path.bit_mask_planes);
    }
  }
  // Leaves the latches as the last read set them, as single reads and writes would.
  latch_ = latch;
}

bool Vga::ReadThenWriteBlock(std::uint32_t address, const std::uint8_t* bytes, std::size_t count) {
  // Reading other memory than the planes changes nothing.
  if (mode_.layout != Layout::kPlanar) return WriteBlock(address, bytes, count);
  std::uint32_t offset, last;
  // An empty run is refused here, since count - 1 has no last byte to test.
  if (count == 0 || !Decode(address, offset) || !Decode(static_cast<std::uint32_t>(address + count - 1), last)) {
    return false;
  }
  // One loop for each write mode and logic function.
  switch (write_path_.write_mode * 4 + write_path_.function) {
// The label is write mode x 4 + function, so mode 1 with function 3 is case 7. Both are template
// arguments, which settles them before the loop starts.
#define PC_PLANAR_RUN(mode, logic) \
  case mode * 4 + logic: ReadThenWritePlanar<mode, logic>(offset, bytes, count); return true;
#define PC_PLANAR_RUNS_OF(mode) PC_PLANAR_RUN(mode, 0) PC_PLANAR_RUN(mode, 1) PC_PLANAR_RUN(mode, 2) PC_PLANAR_RUN(mode, 3)
    PC_PLANAR_RUNS_OF(0) PC_PLANAR_RUNS_OF(1) PC_PLANAR_RUNS_OF(2) PC_PLANAR_RUNS_OF(3)
#undef PC_PLANAR_RUNS_OF
#undef PC_PLANAR_RUN
    default: return false;
  }
}

// Lends text_ itself to the text services. Their writes bypass Write8, so the memory is marked
// here, even for a service that goes on to read; the cost is at most a needless refill at a later
// mode set.
bool Vga::CurrentTextPage(TextPage& page) {
  if (mode_.layout != Layout::kText) return false;
  text_memory_ = TextMemory::kWritten;  // the text services write through the page
  page.memory = text_.data();
  page.mask = 0xFFFF;
  page.columns = mode_.columns;
  page.rows = mode_.rows;
  return true;
}

}  // namespace pc
