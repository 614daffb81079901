#include "platform/random.hpp"

namespace ht {
namespace {

constexpr uint64_t kMultiplier = 6364136223846793005ULL;
// Fixed PCG stream (the reference implementation's demo stream 54, shifted and made odd), so
// seeded sequences can be checked against published PCG32 output.
constexpr uint64_t kIncrement = (54ULL << 1u) | 1u;

}  // namespace

void Random::Seed(uint64_t seed) {
  // Reference pcg32_srandom: step, add the seed, step, so nearby seeds start far apart.
  state_ = 0;
  NextU32();
  state_ += seed;
  NextU32();
}

uint32_t Random::NextU32() {
  const uint64_t old = state_;
  state_ = old * kMultiplier + kIncrement;
  const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rot = static_cast<uint32_t>(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

uint32_t Random::Below(uint32_t bound) {
  if (bound <= 1) return 0;  // only one possible answer: keep the sequence where it is
  // Reject the low (2^32 mod bound) draws so every residue has the same number of sources.
  const uint32_t threshold = (0u - bound) % bound;
  for (;;) {
    const uint32_t r = NextU32();
    if (r >= threshold) return r % bound;
  }
}

int Random::Range(int a, int b) {
  if (b < a) return a;
  // Width - 1 fits in 32 bits for any int pair; computed in 64 bits so nothing overflows.
  const auto widthMinusOne =
      static_cast<uint32_t>(static_cast<int64_t>(b) - static_cast<int64_t>(a));
  const uint32_t offset = widthMinusOne == UINT32_MAX ? NextU32() : Below(widthMinusOne + 1u);
  return static_cast<int>(static_cast<int64_t>(a) + static_cast<int64_t>(offset));
}

float Random::Value() {
  // Top 24 bits over 2^24 - 1: every value is exact in float and 0 and 1 are both reachable.
  constexpr float kMax24 = 16777215.0f;
  return static_cast<float>(NextU32() >> 8u) / kMax24;
}

float Random::Range(float a, float b) {
  const float t = Value();
  // a*(1-t) + b*t lands exactly on a at t = 0 and on b at t = 1, and never overflows even for
  // -FLT_MAX..FLT_MAX (b - a would). Rounding can step one ulp outside, so clamp.
  const float v = a * (1.0f - t) + b * t;
  const float lo = b < a ? b : a;
  const float hi = b < a ? a : b;
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

}  // namespace ht
