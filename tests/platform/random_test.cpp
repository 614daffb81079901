/*
 * Checks a seeded pseudo-random generator against known output and against the statistics of its
 * ranges. Exact tests compare raw draws with recorded numbers or with a second generator on the
 * same seed, which also reveals a draw taken or missed. Statistical tests count many draws from a
 * fixed seed and allow a tolerance, so the counts repeat from run to run. The tests of the float
 * ends use two searched seeds whose effect lasts for a single draw, so they need a fresh generator
 * for each checked call.
 */
#include "platform/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace ht {
namespace {

// Seeds whose first draw has its top 24 bits all clear / all set (found by search), so the
// ends of a float range come out on the very first draw.
constexpr uint64_t kSeedFirstDrawLow = 7926344;
constexpr uint64_t kSeedFirstDrawHigh = 72881006;

// Random takes just a seed, so this match also pins the stream its constructor chooses.
TEST(RandomTest, SeededSequenceMatchesPublishedPcg32Output) {
  // pcg32_srandom_r(&rng, 42, 54) in the reference PCG32 demo prints these.
  Random r(42);
  const std::vector<uint32_t> expected = {0xa15c02b7, 0x7b47f409, 0xba1d3330,
                                          0x83d2f293, 0xbfa4784b, 0xcbed606e};
  for (uint32_t e : expected) EXPECT_EQ(r.NextU32(), e);

  Random byDefault;  // seed 1
  EXPECT_EQ(byDefault.NextU32(), 0x9b6bdda9u);
  EXPECT_EQ(byDefault.NextU32(), 0x0c31fc48u);
}

TEST(RandomTest, SameSeedGivesSameSequenceAndReseedRestarts) {
  Random a(12345);
  Random b(12345);
  Random other(12346);
  std::vector<uint32_t> first;
  int sameAsOther = 0;
  for (int i = 0; i < 100; ++i) {
    const uint32_t v = a.NextU32();
    first.push_back(v);
    EXPECT_EQ(v, b.NextU32());
    // The comparison draws from other on each pass, so both stay at the same position. Unrelated
    // 32-bit streams agree about once in 2^32 draws; fewer than 3 in 100 leaves room for chance.
    if (v == other.NextU32()) ++sameAsOther;
  }
  EXPECT_LT(sameAsOther, 3);
  a.Seed(12345);
  for (uint32_t v : first) EXPECT_EQ(a.NextU32(), v);
}

TEST(RandomTest, IntRangeCoversEveryValueEvenlyIncludingBothEnds) {
  Random r(7);
  std::map<int, int> counts;
  const int draws = 70000;
  for (int i = 0; i < draws; ++i) ++counts[r.Range(-3, 3)];
  // Asserted so that begin() and rbegin() below have entries; the map is sorted, so they hold the
  // smallest and largest value drawn.
  ASSERT_EQ(counts.size(), 7u);
  EXPECT_EQ(counts.begin()->first, -3);
  EXPECT_EQ(counts.rbegin()->first, 3);
  for (const auto& [value, n] : counts) {
    EXPECT_NEAR(n, draws / 7, draws / 70) << "value " << value;  // within 10%
  }
}

TEST(RandomTest, IntRangeWithBAtOrBelowAGivesAWithoutTakingADraw) {
  Random r(99);
  Random reference(99);
  EXPECT_EQ(r.Range(5, 2), 5);
  EXPECT_EQ(r.Range(INT_MAX, INT_MIN), INT_MAX);
  EXPECT_EQ(r.Range(4, 4), 4);
  // Both generators started at seed 99, so equal output here means the calls above consumed
  // nothing.
  EXPECT_EQ(r.NextU32(), reference.NextU32());
}

TEST(RandomTest, IntRangeHandlesTheExtremesOfInt) {
  Random r(3);
  bool sawNegative = false, sawPositive = false;
  bool sawMin = false, sawMinPlusOne = false, sawMaxMinusOne = false, sawMax = false;
  for (int i = 0; i < 200; ++i) {
    // The width here is 2^32, which wraps to 0 in 32 bits and so cannot serve as an ordinary
    // modulus.
    const int full = r.Range(INT_MIN, INT_MAX);
    sawNegative |= full < 0;
    sawPositive |= full > 0;
    const int low = r.Range(INT_MIN, INT_MIN + 1);
    ASSERT_TRUE(low == INT_MIN || low == INT_MIN + 1);
    sawMin |= low == INT_MIN;
    sawMinPlusOne |= low == INT_MIN + 1;
    const int high = r.Range(INT_MAX - 1, INT_MAX);
    ASSERT_TRUE(high == INT_MAX - 1 || high == INT_MAX);
    sawMaxMinusOne |= high == INT_MAX - 1;
    sawMax |= high == INT_MAX;
  }
  EXPECT_TRUE(sawNegative && sawPositive);
  EXPECT_TRUE(sawMin && sawMinPlusOne && sawMaxMinusOne && sawMax);
}

TEST(RandomTest, IntRangeHasNoModuloBias) {
  // Width 3 * 2^30: a plain "draw % width" would give the lowest 2^30 values half of all
  // draws instead of a third.
  Random r(11);
  const int a = INT_MIN;
  const int b = (1 << 30) - 1;
  const int draws = 30000;
  int lowThird = 0;
  for (int i = 0; i < draws; ++i) {
    // The bound is -2^30, one third of the way from a to b. The tolerance of 0.02 keeps 1/3 well
    // apart from 1/2.
    if (r.Range(a, b) < INT_MIN + (1 << 30)) ++lowThird;
  }
  EXPECT_NEAR(static_cast<double>(lowThird) / draws, 1.0 / 3.0, 0.02);
}

TEST(RandomTest, FloatRangeReachesBothEndsOfTheClosedInterval) {
  Random low(kSeedFirstDrawLow);
  EXPECT_EQ(low.Range(2.5f, 7.25f), 2.5f);
  Random high(kSeedFirstDrawHigh);
  EXPECT_EQ(high.Range(2.5f, 7.25f), 7.25f);
  // Ends that are not exact sums of each other still come out exactly.
  Random low2(kSeedFirstDrawLow), high2(kSeedFirstDrawHigh);
  EXPECT_EQ(low2.Range(0.1f, 0.3f), 0.1f);
  EXPECT_EQ(high2.Range(0.1f, 0.3f), 0.3f);
  // a + (b - a) * 1 would give 0 here, not 1e-8.
  Random high4(kSeedFirstDrawHigh);
  // Floats just above 1 lie about 1.2e-7 apart, so 1e-8 + 1 rounds to 1.
  EXPECT_EQ(high4.Range(-1.0f, 1e-8f), 1e-8f);
  Random low3(kSeedFirstDrawLow), high3(kSeedFirstDrawHigh);
  EXPECT_EQ(low3.Value(), 0.0f);
  EXPECT_EQ(high3.Value(), 1.0f);
}

TEST(RandomTest, FloatRangeStaysInsideAndSpreadsOverTheInterval) {
  Random r(5);
  const int draws = 20000;
  int buckets[4] = {};
  for (int i = 0; i < draws; ++i) {
    const float v = r.Range(-1.0f, 3.0f);
    ASSERT_GE(v, -1.0f);
    ASSERT_LE(v, 3.0f);
    // v + 1 runs from 0 to 4 and its whole part is the bucket; v == 3 gives 4, which the clamp
    // puts in the last one.
    ++buckets[std::min(3, static_cast<int>(v + 1.0f))];
    const float reversed = r.Range(3.0f, -1.0f);  // same interval, given backwards
    ASSERT_GE(reversed, -1.0f);
    ASSERT_LE(reversed, 3.0f);
    const float huge = r.Range(-FLT_MAX, FLT_MAX);  // b - a would overflow
    ASSERT_TRUE(std::isfinite(huge));
  }
  for (int n : buckets) EXPECT_NEAR(n, draws / 4, draws / 40);
}

TEST(RandomTest, PickGivesEachElementWithEqualChance) {
  Random r(21);
  const std::vector<char> items = {'a', 'b', 'c', 'd'};
  std::map<char, int> counts;
  const int draws = 40000;
  for (int i = 0; i < draws; ++i) ++counts[r.Pick(items)];
  ASSERT_EQ(counts.size(), items.size());
  for (const auto& [item, n] : counts) EXPECT_NEAR(n, draws / 4, draws / 40) << item;

  const std::vector<int> single = {42};
  EXPECT_EQ(r.Pick(single), 42);
}

}  // namespace
}  // namespace ht
