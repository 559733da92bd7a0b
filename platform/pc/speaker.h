#pragma once

// The PC speaker: PIT channel 2 (ports 42h, 43h) driving the speaker through
// the gate and data bits of port 61h. Instead of sound it logs tones.

#include <cstdint>
#include <vector>

#include "platform/pc/machine.h"

namespace pc {

class Speaker {
 public:
  bool In8(std::uint16_t port, std::uint8_t& value);
  bool Out8(std::uint16_t port, std::uint8_t value);
  std::vector<ToneEvent> TakeEvents();

 private:
  double Frequency() const { return 1193182.0 / (divisor_ == 0 ? 65536 : divisor_); }
  void Update();

  std::uint16_t divisor_ = 0;
  bool expect_high_byte_ = false;
  std::uint8_t port61_ = 0;
  bool sounding_ = false;
  double sounding_frequency_ = 0;
  std::vector<ToneEvent> events_;
};

}  // namespace pc
