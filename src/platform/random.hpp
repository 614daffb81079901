#pragma once
// The game's random generator: PCG32 (XSH RR, 64-bit state), written out here so a seed gives the
// same draws with every compiler and standard library. std:: distributions are never used: their
// results differ between libstdc++ and libc++.

#include <cassert>
#include <cstdint>
#include <vector>

namespace ht {

/// Seeded generator. All draws are uniform. Not thread-safe: one instance per thread of use.
class Random {
 public:
  explicit Random(uint64_t seed = 1) { Seed(seed); }

  /// Restarts the sequence; the same seed always gives the same draws.
  void Seed(uint64_t seed);

  /// Next raw 32-bit draw; every other draw is built on it.
  uint32_t NextU32();

  /// Uniform in 0..bound-1 without modulo bias; 0 when bound is 0 or 1 (no draw taken then).
  uint32_t Below(uint32_t bound);

  /// Uniform over a..b inclusive; a when b <= a (no draw taken then). Any int range works,
  /// INT_MIN..INT_MAX included.
  int Range(int a, int b);

  /// Uniform over the closed interval between a and b: both ends can come out exactly.
  /// b < a is allowed and gives a value in [b, a].
  float Range(float a, float b);

  /// Uniform in [0, 1], both ends included (24-bit resolution).
  float Value();

  /// One element of a non-empty list, each with equal chance.
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    assert(!items.empty() && items.size() <= UINT32_MAX);
    return items[Below(static_cast<uint32_t>(items.size()))];
  }

 private:
  uint64_t state_ = 0;
};

}  // namespace ht
