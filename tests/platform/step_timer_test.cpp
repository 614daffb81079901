// Step times are reported to within their bins, however many steps a run holds.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/step_timer.hpp"

namespace ht {
namespace {

TEST(StepTimerTest, QuantilesLieWithinHalfAPercentOfTheSamples) {
  StepTimer t;
  EXPECT_EQ(t.QuantileMs(0.5), 0) << "no step yet";
  // 1 ms to 100 ms, one step each: the median is 50 ms, the 99th percentile 99 ms.
  for (int ms = 100; ms >= 1; --ms) t.Record(ms / 1000.0);
  EXPECT_EQ(t.count(), 100);
  struct Case {
    double q, ms;
  };
  for (const Case c : {Case{0.5, 50}, Case{0.99, 99}, Case{0, 1}, Case{1, 100}, Case{0.01, 1}}) {
    SCOPED_TRACE(c.q);
    EXPECT_NEAR(t.QuantileMs(c.q), c.ms, c.ms * 0.005);
  }
  // Steps no clock could time, and ones beyond any sense, land in the end bins.
  t.Record(0);
  t.Record(-1);
  t.Record(std::numeric_limits<double>::quiet_NaN());
  t.Record(1e9);
  EXPECT_EQ(t.count(), 104);
  EXPECT_LT(t.QuantileMs(0), 0.001);
  EXPECT_GT(t.QuantileMs(1), 1e6);
  t.Reset();
  EXPECT_EQ(t.count(), 0);
  EXPECT_EQ(t.QuantileMs(0.99), 0);
}

}  // namespace
}  // namespace ht
