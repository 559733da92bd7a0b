#pragma once

#include <cstdint>

// The sort's source of pivot positions: a linear congruential generator that
// starts from seed 0 and is never seeded from the clock, so that the same
// input is sorted the same way on every run and every machine.
class PivotRandom {
 public:
  static constexpr std::uint32_t kMultiplier = 134775813;  // 08088405h

  // A number from 0 to range - 1, or 0 when range is 0. Every call advances
  // the seed first, also with range 0.
  std::uint32_t Random(std::uint32_t range) {
    seed_ = seed_ * kMultiplier + 1;  // modulo 2^32
    return range == 0 ? 0 : (seed_ >> 16) % range;
  }

  std::uint32_t seed() const { return seed_; }

 private:
  std::uint32_t seed_ = 0;
};
