#pragma once
// The generator towns are laid out with (splitmix64). Each town gives it a fixed seed of its own,
// so a town is the same on every run and never draws from the game's generator.

#include <cstdint>

namespace ht {

class LayoutRng {
 public:
  explicit LayoutRng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  /// Uniform in [a, b), 24-bit resolution.
  float Float(float a, float b) {
    return a + (b - a) * static_cast<float>(Next() >> 40) / static_cast<float>(1ull << 24);
  }
  /// Uniform over a..b inclusive (a slight modulo bias, of no matter for a layout).
  int Int(int a, int b) { return a + static_cast<int>(Next() % static_cast<uint64_t>(b - a + 1)); }

 private:
  uint64_t state_;
};

}  // namespace ht
