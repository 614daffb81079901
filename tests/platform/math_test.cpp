// Vectors, rotations and colours.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/math.hpp"

namespace ht {
namespace {

// Holds vectors, rotations and colours to answers worked out by hand, and one way of turning to
// another. The first test fixes how loose vector equality is, and later EXPECT_EQ checks on
// vectors inherit that tolerance. Look rotations run once for each listed direction, while the
// Euler, slerp and angle checks share one quarter turn. The last rotation test takes RotateTowards
// as the reference and requires TurnTowards to land on the same rotation.
TEST(VectorTest, EqualityIsASquaredDistanceBelowOneTenBillionth) {
  const Vector3 p{1, 2, 3};
  EXPECT_TRUE(p == Vector3(1, 2, 3.000009f));  // 8.1e-11 apart, squared
  EXPECT_FALSE(p == Vector3(1, 2, 3.00002f));  // 4e-10
  EXPECT_TRUE(p != Vector3(1.001f, 2, 3));
  EXPECT_FLOAT_EQ(Vector3::Distance({0, 0, 0}, {3, 4, 0}), 5);
  EXPECT_EQ(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 4), Vector3(4, 0, 0));
  // The target is 1 away and the step 4, so the move stops at the target instead of overshooting
  // to 4.
  EXPECT_EQ(Vector3::MoveTowards({0, 0, 0}, {1, 0, 0}, 4), Vector3(1, 0, 0));
  // A zero vector has no direction; dividing by its length would give NaN, so zero must come back.
  EXPECT_EQ(Vector3().normalized(), Vector3::zero());
}

struct LookCase {
  // Need not be of unit length: {-3, 0, 4} has length 5, and the test normalizes before comparing.
  Vector3 forward;
};

class LookRotationTest : public ::testing::TestWithParam<LookCase> {};

TEST_P(LookRotationTest, ForwardOfTheRotationIsTheGivenDirection) {
  const Vector3 f = GetParam().forward;
  const Quaternion q = Quaternion::LookRotation(f);
  EXPECT_LT((q * Vector3::forward() - f.normalized()).magnitude(), 1e-5f);
  // Up stays as close to world up as the direction allows (no roll).
  const Vector3 right = q * Vector3::right();
  EXPECT_NEAR(right.y, 0, 1e-5f);
}

// Straight up is parallel to world up, so their cross product gives no right axis; the last
// direction comes close to the same trouble from below.
INSTANTIATE_TEST_SUITE_P(Directions, LookRotationTest,
                         ::testing::Values(LookCase{{0, 0, 1}}, LookCase{{0, 0, -1}},
                                           LookCase{{1, 0, 0}}, LookCase{{-3, 0, 4}},
                                           LookCase{{1, 1, 1}}, LookCase{{0, 1, 0}},
                                           LookCase{{0, -1, 0.0001f}}),
                         [](const ::testing::TestParamInfo<LookCase>& p) {
                           return "case" + std::to_string(p.index);
                         });

TEST(QuaternionTest, EulerSlerpAndAnglesAgree) {
  const Quaternion a = Quaternion::Euler(0, 0, 0);
  const Quaternion b = Quaternion::Euler(0, 90, 0);
  EXPECT_EQ(b * Vector3::forward(), Vector3(1, 0, 0));
  EXPECT_NEAR(Quaternion::Angle(a, b), 90, 1e-3f);
  const Quaternion half = Quaternion::Slerp(a, b, 0.5f);
  EXPECT_NEAR(Quaternion::Angle(a, half), 45, 1e-3f);
  EXPECT_TRUE(Quaternion::Slerp(a, b, 2.0f) == b);  // t is clamped
  // The shorter arc: -q is the same rotation.
  const Quaternion neg_b{-b.x, -b.y, -b.z, -b.w};
  // Without the flip to the nearer sign, halfway to -b would lie 135 degrees from a instead of 45.
  EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Slerp(a, neg_b, 0.5f)), 45, 1e-3f);
  EXPECT_NEAR(Quaternion::Angle(a, Quaternion::RotateTowards(a, b, 30)), 30, 1e-3f);
  // Angles come back in 0 to 360, so the heading must read 250 and not -110.
  const Vector3 e = Quaternion::Euler(10, 250, 30).eulerAngles();
  EXPECT_NEAR(e.x, 10, 1e-3f);
  EXPECT_NEAR(e.y, 250, 1e-3f);
  EXPECT_NEAR(e.z, 30, 1e-3f);
}

TEST(QuaternionTest, TurningAboutTheVerticalMatchesRotateTowards) {
  // Headings either side of each other, both signs of one pose, turns within and beyond the
  // most a step allows, a half turn, and poses that are not turns about the vertical.
  struct Case {
    Quaternion from, to;
    float max_deg;
  };
  const auto yaw = [](float deg) { return Quaternion::Euler(0, deg, 0); };
  const auto neg = [](Quaternion q) { return Quaternion{-q.x, -q.y, -q.z, -q.w}; };
  // From 350 to 20 the short way crosses zero, so a step of 12 ends at 2; from 45 to 300 it runs
  // backwards, so a step of 7 ends at 38. For the half turn both ways are equally long, and the
  // two functions must pick the same one.
  const Case cases[] = {
      {yaw(0), yaw(90), 30},
      {yaw(90), yaw(0), 30},
      {yaw(350), yaw(20), 12},
      {yaw(20), yaw(350), 12},
      {yaw(10), yaw(15), 12},
      {yaw(0), neg(yaw(90)), 30},
      {neg(yaw(45)), yaw(300), 7},
      {yaw(0), yaw(180), 45},
      {yaw(123), yaw(123), 5},
      {yaw(0), yaw(179), 179.5f},
      {yaw(30), yaw(200), 0},
      {Quaternion::Euler(10, 0, 0), yaw(90), 30},
      {yaw(0), Quaternion::Euler(0, 90, 5), 30},
  };
  for (const Case& k : cases) {
    const Quaternion want = Quaternion::RotateTowards(k.from, k.to, k.max_deg);
    const Quaternion got = Quaternion::TurnTowards(k.from, k.to, k.max_deg);
    // The same rotation: q and -q are one.
    EXPECT_NEAR(std::fabs(Quaternion::Dot(want, got)), 1.0f, 1e-5f)
        << "from " << k.from.y << " to " << k.to.y << " by " << k.max_deg;
    // A dot product within 1e-5 of one still allows about half a degree between the poses, so the
    // size of the turn is held to 0.02 degrees as well.
    EXPECT_NEAR(Quaternion::Angle(k.from, got), Quaternion::Angle(k.from, want), 2e-2f);
  }
}

TEST(ColorTest, BytesAndLerp) {
  EXPECT_EQ(Color::FromBytes(255, 0, 0), Color::red());
  const Color mid = Color::Lerp(Color::black(), Color::white(), 0.5f);
  EXPECT_FLOAT_EQ(mid.g, 0.5f);
  // Halfway gives an alpha of 1 only because black and white are both opaque.
  EXPECT_FLOAT_EQ(mid.a, 1);
}

}  // namespace
}  // namespace ht
