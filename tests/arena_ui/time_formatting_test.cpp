/*
 * Checks FloatToTime, which turns seconds into text according to a named format. Tables of input,
 * format and expected text go through one shared helper, while unknown names and the largest
 * values are checked directly. The cases share no state, so they can run in any order.
 */
#include "arena_ui/time_formatting.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ht {
namespace {

struct TimeCase {
  float seconds;
  std::string format;
  std::string expected;
};

// EXPECT rather than ASSERT, so one wrong row doesn't hide the rest; the streamed text tells which
// row failed.
void ExpectAll(const std::vector<TimeCase>& cases) {
  for (const TimeCase& c : cases) {
    EXPECT_EQ(FloatToTime(c.seconds, c.format), c.expected)
        << c.seconds << " s with \"" << c.format << "\"";
  }
}

// 75.25 is exact in binary, so the digits show pure cutting: .25 gives 2 with one decimal. Formats
// without minutes drop the whole minute, leaving 15, and print a colon before the fraction
// although their names have a dot.
TEST(TimeFormattingTest, EveryFormatAt75Point25Seconds) {
  ExpectAll({
      {75.25f, "00.0", "15:2"},
      {75.25f, "#0.0", "15:2"},
      {75.25f, "00.00", "15:25"},
      {75.25f, "00.000", "15:250"},
      {75.25f, "#00.000", "15:250"},
      {75.25f, "#0:00", "1:15"},
      {75.25f, "#00:00", "01:15"},
      {75.25f, "0:00.0", "1:15.2"},
      {75.25f, "#0:00.0", "1:15.2"},
      {75.25f, "0:00.00", "1:15.25"},
      {75.25f, "#0:00.00", "1:15.25"},
      {75.25f, "0:00.000", "1:15.250"},
      {75.25f, "#0:00.000", "1:15.250"},
  });
}

TEST(TimeFormattingTest, RoundTimerFormatPadsMinutesAndNeverFoldsIntoHours) {
  ExpectAll({
      {0.0f, "#00:00", "00:00"},
      {59.0f, "#00:00", "00:59"},
      {119.0f, "#00:00", "01:59"},
      {120.0f, "#00:00", "02:00"},
      {725.0f, "#00:00", "12:05"},
      {6000.0f, "#00:00", "100:00"},
      {59.999f, "#00:00", "00:59"},  // cut, never rounded up
      {6000.0f, "#0:00", "100:00"},
      {0.0f, "0:00.000", "0:00.000"},
  });
}

// The same holds for thousandths: 9.99f * 1000 rounds to 9990 in float, giving 990, where double
// would cut to 989.
TEST(TimeFormattingTest, FractionsAreCutAfterSinglePrecisionMultiplication) {
  ExpectAll({
      // 9.99f * 100 rounds to exactly 999 in float (998.99... in double).
      {9.99f, "00.00", "09:99"},
      {9.99f, "00.000", "09:990"},
      {9.99f, "0:00.0", "0:09.9"},
      {0.05f, "0:00.00", "0:00.05"},
      {0.001f, "#0:00.000", "0:00.001"},
      {0.0f, "00.0", "00:0"},
  });
}

// "#0" drops the leading zero of 5 but "#00" keeps it. Minutes take as many digits as they need,
// so 665.3 s prints 11 even with a single "0".
TEST(TimeFormattingTest, HashDigitsOnlyPrintWhenNeeded) {
  ExpectAll({
      {5.3f, "00.0", "05:3"},
      {5.3f, "#0.0", "5:3"},
      {5.3f, "#00.000", "05:300"},
      {65.3f, "#0:00.0", "1:05.3"},
      {665.3f, "#0:00.0", "11:05.3"},
      {665.3f, "0:00.0", "11:05.3"},
  });
}

// Names must match whole: a trailing space or a missing "#" is enough for an error.
TEST(TimeFormattingTest, UnknownFormatNamesGiveError) {
  for (const std::string format : {"", "mm:ss", "#00:00 ", "00:00", "00,0", "#00.00"}) {
    EXPECT_EQ(FloatToTime(75.25f, format), "error") << '"' << format << '"';
  }
}

TEST(TimeFormattingTest, NegativeAndNonFiniteInputsStayReadable) {
  ExpectAll({
      {-75.25f, "#00:00", "-01:15"},
      {-5.3f, "#0.0", "-5:3"},
      {-0.0f, "#00:00", "00:00"},
      {std::numeric_limits<float>::infinity(), "#00:00", "error"},
      {std::numeric_limits<float>::quiet_NaN(), "#00:00", "error"},
  });
  // Far beyond any round: still every digit of the minutes, no overflow.
  EXPECT_EQ(FloatToTime(60.0f * 16777216.0f, "#00:00"), "16777216:00");
  // The largest float is (2^24 - 1) * 2^104, a multiple of 60, so seconds and fraction are zero.
  // Only the last seven characters are compared, as the minutes run to dozens of digits.
  const std::string huge = FloatToTime(std::numeric_limits<float>::max(), "0:00.000");
  EXPECT_EQ(huge.substr(huge.size() - 7), ":00.000");
}

}  // namespace
}  // namespace ht
