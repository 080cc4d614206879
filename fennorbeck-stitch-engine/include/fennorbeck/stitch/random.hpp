// The engine's one pseudo-random generator: xorshift64 (shifts 13, 7, 17). Every generator that
// needs random numbers seeds one of these, so equal inputs always give equal stitches.
#pragma once

#include <cstdint>

namespace fennorbeck::stitch {

// Seed used whenever a caller passes 0 (xorshift64 would stay at 0 for ever).
inline constexpr std::uint64_t kDefaultSeed = 0x853c49e6748fea9bULL;

class XorShift64 {
 public:
  explicit constexpr XorShift64(std::uint64_t seed) : state_(seed == 0 ? kDefaultSeed : seed) {}

  constexpr std::uint64_t next_u64() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }

  // Uniform in [0, 1) with 53 random bits.
  constexpr double next_f64() {
    return static_cast<double>(next_u64() >> 11) * (1.0 / 9007199254740992.0);
  }

  constexpr std::uint64_t state() const { return state_; }

 private:
  std::uint64_t state_;
};

}  // namespace fennorbeck::stitch
