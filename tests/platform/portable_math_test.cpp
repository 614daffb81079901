// The portable functions are as exact as the C library's and give the same bits everywhere.

#include "platform/portable_math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace ht::pmath {
namespace {

// Distance from the exact value (a double) in units of the float spacing there.
double Ulps(float got, double exact) {
  // Rounds the exact value to float first, then takes the gap from there to the next float towards
  // +infinity as the unit. At 1.0 that gap is 2^-23; at -1.0 it is 2^-24, since the step there
  // leads towards zero.
  const float f = static_cast<float>(exact);
  const double spacing =
      std::fabs(static_cast<double>(std::nextafter(f, std::numeric_limits<float>::infinity())) - f);
  return std::fabs(got - exact) / (spacing > 0 ? spacing : 1e-45);
}

TEST(PortableMathTest, EveryFunctionIsWithinHalfAnUlpOfTheTrueValue) {
  std::mt19937 rng(5);
  // Draws in double but returns a float, so widening the argument again for the reference call
  // adds no error of its own. rng is captured by reference so that successive calls move along one
  // sequence.
  auto draw = [&](double lo, double hi) {
    return static_cast<float>(std::uniform_real_distribution<double>(lo, hi)(rng));
  };
  double worst[9] = {};
  for (int i = 0; i < 20000; ++i) {
    // e stops at 80 because e^80, about 5.5e34, is still a finite float and e^-80 is still a
    // normal one.
    const float x = draw(-400, 400), y = draw(-400, 400), u = draw(-1, 1), e = draw(-80, 80);
    // t stays short of pi/2 (about 1.571), where the tangent runs off to infinity. l is the
    // exponential of an even draw, so it covers small and large magnitudes alike, from e^-60 to
    // e^60.
    const float t = draw(-1.5, 1.5), l = std::exp(draw(-60, 60));
    // double{x} picks the double overload of the C library, whose result serves as the true value.
    // The order here must match names below.
    const double err[9] = {
        Ulps(Sin(x), std::sin(double{x})),   Ulps(Cos(x), std::cos(double{x})),
        Ulps(Tan(t), std::tan(double{t})),   Ulps(Atan2(y, x), std::atan2(double{y}, double{x})),
        Ulps(Asin(u), std::asin(double{u})), Ulps(Acos(u), std::acos(double{u})),
        Ulps(Exp(e), std::exp(double{e})),   Ulps(Exp2(e), std::exp2(double{e})),
        Ulps(Log2(l), std::log2(double{l}))};
    for (int k = 0; k < 9; ++k) worst[k] = std::max(worst[k], err[k]);
  }
  const char* names[9] = {"Sin", "Cos", "Tan", "Atan2", "Asin", "Acos", "Exp", "Exp2", "Log2"};
  // Half an ulp is the rounding to float itself; the double-precision work adds next to nothing.
  for (int k = 0; k < 9; ++k) EXPECT_LE(worst[k], 0.5001) << names[k];
}

TEST(PortableMathTest, EdgesAndSpecialValuesAreTheCLibrarys) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float got, want;
  };
  // Exp(100) is about 2.7e43, past the largest float, and Exp(-200) is far below half the smallest
  // subnormal, so they become infinity and zero.
  const Case cases[] = {
      {"Sin(-0)", Sin(-0.0f), -0.0f},
      {"Cos(0)", Cos(0.0f), 1.0f},
      {"Tan(-0)", Tan(-0.0f), -0.0f},
      {"Atan2(0, -1)", Atan2(0.0f, -1.0f), std::atan2(0.0f, -1.0f)},
      {"Atan2(-0, -1)", Atan2(-0.0f, -1.0f), std::atan2(-0.0f, -1.0f)},
      {"Atan2(-0, 1)", Atan2(-0.0f, 1.0f), -0.0f},
      {"Atan2(0, 0)", Atan2(0.0f, 0.0f), 0.0f},
      {"Atan2(1, 0)", Atan2(1.0f, 0.0f), std::atan2(1.0f, 0.0f)},
      {"Atan2(-1, -0)", Atan2(-1.0f, -0.0f), std::atan2(-1.0f, -0.0f)},
      {"Atan2(inf, -inf)", Atan2(inf, -inf), std::atan2(inf, -inf)},
      {"Atan2(1, inf)", Atan2(1.0f, inf), 0.0f},
      {"Atan2(1, -inf)", Atan2(1.0f, -inf), std::atan2(1.0f, -inf)},
      {"Asin(1)", Asin(1.0f), std::asin(1.0f)},
      {"Acos(1)", Acos(1.0f), 0.0f},
      {"Acos(-1)", Acos(-1.0f), std::acos(-1.0f)},
      {"Exp(0)", Exp(0.0f), 1.0f},
      {"Exp(100)", Exp(100.0f), inf},
      {"Exp(-200)", Exp(-200.0f), 0.0f},
      {"Exp(-inf)", Exp(-inf), 0.0f},
      {"Exp2(10)", Exp2(10.0f), 1024.0f},
      {"Exp2(-149)", Exp2(-149.0f), std::exp2(-149.0f)},
      {"Log2(1)", Log2(1.0f), 0.0f},
      {"Log2(1024)", Log2(1024.0f), 10.0f},
      {"Log2(smallest subnormal)", Log2(std::numeric_limits<float>::denorm_min()), -149.0f},
      {"Log2(0)", Log2(0.0f), -inf},
      {"Log2(inf)", Log2(inf), inf},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.want) << c.what;
    // -0.0f == 0.0f is true, so the comparison above cannot tell a lost sign; this one can.
    EXPECT_EQ(std::signbit(c.got), std::signbit(c.want)) << c.what;
  }
  // Arguments outside a function's domain, and NaN itself. NaN compares unequal even to itself, so
  // these cannot go in the table above.
  const float nans[] = {Sin(inf),       Cos(-inf), Tan(nan),    Atan2(nan, 1.0f), Asin(1.5f),
                        Acos(-1.0001f), Exp(nan),  Log2(-1.0f), Log2(nan)};
  for (float n : nans) EXPECT_TRUE(std::isnan(n));
}

// memcpy reads the float's representation without breaking the aliasing rules.
uint32_t Bits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Bits recorded on x86-64; CI compares them on ARM64, and the web build on WebAssembly. A
// difference here is a different game on that platform.
TEST(PortableMathTest, ResultsAreTheSameBitsOnEveryPlatform) {
  struct Row {
    float x;
    uint32_t sin, cos, atan2, exp, log2;
  };
  const Row rows[] = {
      {0.1f, 0x3DCC7577u, 0x3F7EB898u, 0x3E07BB97u, 0x3F814953u, 0xC0549A78u},
      {1.0f, 0x3F576AA4u, 0x3F0A5140u, 0x3F6D6338u, 0x3F8D763Eu, 0x00000000u},
      {2.5f, 0x3F193578u, 0xBF4D17BFu, 0x3FA3C166u, 0x3FA45AF2u, 0x3FA934F1u},
      {-3.7f, 0x3F07A358u, 0xBF591D15u, 0xBFAF767Cu, 0x3F30D3F7u, 0x3FF19A6Eu},
      {100.25f, 0xBE8DF805u, 0x3F75F639u, 0x3FC81AB6u, 0x46B0701Fu, 0x40D4B7FBu},
      {12345.678f, 0xBF344B08u, 0x3F35BE20u, 0x3FC90DDDu, 0x7F800000u, 0x415977AEu},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Bits(Sin(r.x)), r.sin) << r.x;
    EXPECT_EQ(Bits(Cos(r.x)), r.cos) << r.x;
    EXPECT_EQ(Bits(Atan2(r.x, 0.75f)), r.atan2) << r.x;
    // Without the division 100.25 would overflow as well; divided, it gives about 22584. 12345.678
    // still overflows, hence 0x7F800000, which is +infinity.
    EXPECT_EQ(Bits(Exp(r.x / 10)), r.exp) << r.x;
    // -3.7 has no real logarithm, so the magnitude goes in.
    EXPECT_EQ(Bits(Log2(std::fabs(r.x))), r.log2) << r.x;
  }
}

}  // namespace
}  // namespace ht::pmath
