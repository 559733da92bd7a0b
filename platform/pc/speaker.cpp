/*
 * Turns writes to the timer and gate ports into a log of tone events, adding one when a tone
 * starts, changes frequency or stops.
 */
#include "platform/pc/speaker.h"

namespace pc {

bool Speaker::In8(std::uint16_t port, std::uint8_t& value) {
  if (port != 0x61) return false;
  value = port61_;
  return true;
}

bool Speaker::Out8(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x43:
      if ((value & 0xC0) == 0x80) expect_high_byte_ = false;  // channel 2: low byte comes first
      return true;
    case 0x42:
      if (!expect_high_byte_) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
      } else {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
      }
      expect_high_byte_ = !expect_high_byte_;
      // Waiting for the high byte avoids logging a tone from a half-written divisor. Writing A9h
      // then 04h gives 04A9h = 1193, about 1000 Hz.
      if (!expect_high_byte_) Update();
      return true;
    case 0x61:
      port61_ = value;
      Update();
      return true;
    default:
      return false;
  }
}

void Speaker::Update() {
  const bool on = (port61_ & 0x03) == 0x03;
  if (on && (!sounding_ || sounding_frequency_ != Frequency())) {
    sounding_frequency_ = Frequency();
    events_.push_back({sounding_frequency_, true});
  } else if (!on && sounding_) {
    events_.push_back({sounding_frequency_, false});
  }
  sounding_ = on;
}

std::vector<ToneEvent> Speaker::TakeEvents() {
  std::vector<ToneEvent> taken;
  // Only the log is emptied; a tone still sounding is not reported again.
  taken.swap(events_);
  return taken;
}

}  // namespace pc
