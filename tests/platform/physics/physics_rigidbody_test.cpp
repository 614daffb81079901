// Rigid bodies: forces in every mode, gravity, drag, torques and the ground plane, stepped by
// the engine at 0.02 s.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/physics/rigidbody.hpp"

namespace ht {
namespace {

// Drives rigid bodies through a real engine and compares their position, velocity and spin with
// values worked out by hand. Each test makes bodies through the fixture, queues forces or sets
// velocities, advances whole frames and then reads the results back from the components. Forces
// must be queued before the frames that are meant to consume them. Gravity and the ground plane
// belong to the shared physics world, so changing them affects every body in it.
constexpr float kTol = 1e-4f;

void ExpectNear(Vector3 actual, Vector3 expected, float tol = kTol) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

class PhysicsRigidbodyTest : public ::testing::Test {
 protected:
  // The body gets no collider; tests that need a shape add one. Angular drag is zeroed so that a
  // spin keeps its rate, which the half-turn check relies on.
  Rigidbody* Body(Vector3 pos, float mass = 1, bool gravity = false) {
    GameObject* o = GameObject::Create("body");
    o->transform().SetPosition(pos);
    auto* b = o->AddComponent<Rigidbody>();
    b->mass = mass;
    b->useGravity = gravity;
    b->angularDrag = 0;
    return b;
  }
  // Fifty steps make one simulated second.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) engine.Frame(0.02);
  }
  Engine engine;
};

// Velocity is updated first and the new velocity then moves the body. Free fall shows it: after 50
// steps the drop is g dt² times 1 + 2 + ... + 50 = 1275, where moving by the old velocity would
// give 1225.
TEST_F(PhysicsRigidbodyTest, ForcesGravityAndDragIntegrateAsSemiImplicitEuler) {
  struct Case {
    std::string name;
    float mass;
    bool gravity;
    std::function<void(Rigidbody&)> setup;  // before the first step
    int steps;
    Vector3 position, velocity;  // expected after the steps, starting at rest at the origin
  };
  const std::vector<Case> cases = {
      {"an impulse is divided by the mass",
       2,
       false,
       [](Rigidbody& b) {
         b.AddForce({4, 0, 0}, ForceMode::Impulse);
       },
       1,
       {0.04f, 0, 0},
       {2, 0, 0}},
      {"and keeps the body going",
       2,
       false,
       [](Rigidbody& b) {
         b.AddForce({4, 0, 0}, ForceMode::Impulse);
       },
       50,
       {2, 0, 0},
       {2, 0, 0}},
      {"a velocity change ignores the mass",
       5,
       false,
       [](Rigidbody& b) {
         b.AddForce({0, 0, 3}, ForceMode::VelocityChange);
       },
       1,
       {0, 0, 0.06f},
       {0, 0, 3}},
      {"a force acts for one step only",
       2,
       false,
       [](Rigidbody& b) {
         // The default mode divides by mass and scales by the step: 10 / 2 * 0.02 = 0.1. That
         // speed then holds for ten steps, 0.1 * 0.2 s = 0.02.
         b.AddForce({10, 0, 0});
       },
       10,
       {0.02f, 0, 0},
       {0.1f, 0, 0}},
      {"an acceleration ignores the mass",
       4,
       false,
       [](Rigidbody& b) {
         b.AddForce({0, 5, 0}, ForceMode::Acceleration);
       },
       1,
       {0, 0.002f, 0},
       {0, 0.1f, 0}},
      // v_n = -g n dt, y_n = y_0 - g dt² n (n + 1) / 2.
      {"one second of free fall",
       1,
       true,
       [](Rigidbody&) {},
       50,
       {0, -9.81f * 0.0004f * 1275, 0},
       {0, -9.81f, 0}},
      {"forces add up",
       1,
       true,
       [](Rigidbody& b) {
         // Cancels gravity exactly, so only the two impulses show: 1 + 1 = 2 along x.
         b.AddForce({0, 9.81f, 0}, ForceMode::Acceleration);
         b.AddForce({1, 0, 0}, ForceMode::Impulse);
         b.AddForce({1, 0, 0}, ForceMode::Impulse);
       },
       1,
       {0.04f, 0, 0},
       {2, 0, 0}},
      {"drag slows by 1 / (1 + drag dt) per step",
       1,
       false,
       [](Rigidbody& b) {
         // The damped velocity also moves the body: 10 / 1.1 * 0.02 = 0.2 / 1.1.
         b.drag = 5;
         b.AddForce({10, 0, 0}, ForceMode::VelocityChange);
       },
       1,
       {0.2f / 1.1f, 0, 0},
       {10 / 1.1f, 0, 0}},
      {"a kinematic body ignores forces and gravity",
       1,
       true,
       [](Rigidbody& b) {
         b.isKinematic = true;
         b.AddForce({4, 0, 0}, ForceMode::Impulse);
       },
       20,
       {0, 0, 0},
       {0, 0, 0}},
      {"a switched-off body stands still",
       1,
       true,
       [](Rigidbody& b) {
         // Queued while the body is still enabled, yet it must not show up in the velocity once
         // the body is off.
         b.AddForce({4, 0, 0}, ForceMode::VelocityChange);
         b.set_enabled(false);
       },
       20,
       {0, 0, 0},
       {0, 0, 0}},
  };
  // The bodies start at the height of the plane, and the free-fall case has to drop about 5 units
  // below it.
  PhysicsWorld::Get().ground().enabled = false;
  for (const Case& c : cases) {
    // The checks fail inside a shared helper, so the trace is what names the case.
    SCOPED_TRACE(c.name);
    Rigidbody* b = Body({0, 0, 0}, c.mass, c.gravity);
    c.setup(*b);
    Steps(c.steps);
    ExpectNear(b->transform().position(), c.position);
    ExpectNear(b->velocity, c.velocity);
    // All cases share one engine; without this, bodies would pile up at the origin.
    Destroy(&b->gameObject());
  }
}

TEST_F(PhysicsRigidbodyTest, GravityIsTheWorldsSetting) {
  EXPECT_EQ(PhysicsWorld::Get().gravity(), Vector3(0, -9.81f, 0));
  PhysicsWorld::Get().set_gravity({0, 0, -2});
  Rigidbody* b = Body({0, 50, 0}, 3, true);
  // One second at 2 units/s² gives a speed of 2, whatever the mass of 3.
  Steps(50);
  ExpectNear(b->velocity, {0, 0, -2});
}

TEST_F(PhysicsRigidbodyTest, TorquesTurnTheBodyLikeASolidBall) {
  // Half a turn per second about y for one second: forward ends up backward.
  Rigidbody* spin = Body({0, 10, 0});
  spin->AddTorque({0, Mathf::PI, 0}, ForceMode::VelocityChange);
  // A ball of radius 1 and mass 2 has inertia 0.8: torque 0.8 for one step gives 0.02 rad/s.
  Rigidbody* ball = Body({5, 10, 0}, 2);
  // A solid ball has inertia 2/5 m r², here 0.4 * 2 * 1 = 0.8.
  ball->gameObject().AddComponent<SphereCollider>()->radius = 1;
  ball->AddTorque({0, 0, 0.8f});
  // Without a collider the body counts as a ball of radius 0.5: inertia 0.1 for mass 1.
  Rigidbody* bare = Body({10, 10, 0});
  // An impulse is not scaled by the step: 0.1 / 0.1 = 1 rad/s at once.
  bare->AddTorque({0.1f, 0, 0}, ForceMode::Impulse);
  Rigidbody* fast = Body({15, 10, 0});
  fast->AddTorque({0, 100, 0}, ForceMode::VelocityChange);
  Steps(1);
  ExpectNear(ball->angularVelocity, {0, 0, 0.02f});
  ExpectNear(bare->angularVelocity, {1, 0, 0});
  EXPECT_NEAR(fast->angularVelocity.magnitude(), 7, kTol) << "capped at maxAngularVelocity";
  // Completes the full second begun by the single step above.
  Steps(49);
  ExpectNear(spin->transform().forward(), {0, 0, -1}, 1e-3f);
  ExpectNear(spin->transform().position(), {0, 10, 0});
}

TEST_F(PhysicsRigidbodyTest, AFallingShellBouncesOnTheGroundThenRests) {
  Rigidbody* shell = Body({0, 3, 0}, 0.1f, true);
  shell->gameObject().AddComponent<SphereCollider>()->radius = 0.5f;
  shell->velocity = {2, 0, 0};
  shell->angularVelocity = {0, 0, 5};
  float lowest = 10, highest_after_landing = 0;
  bool landed = false;
  for (int i = 0; i < 150; ++i) {
    Steps(1);
    const float y = shell->transform().position().y;
    lowest = std::min(lowest, y);
    // Counts heights only after the first contact; otherwise the starting height of 3 would pass
    // for a bounce.
    if (landed) highest_after_landing = std::max(highest_after_landing, y);
    // The centre of a resting ball lies one radius, 0.5, above the plane.
    landed = landed || y <= 0.5f + 1e-6f;
  }
  EXPECT_TRUE(landed);
  EXPECT_GE(lowest, 0.5f - 1e-6f) << "never sinks into the ground";
  EXPECT_GT(highest_after_landing, 0.6f) << "it bounced";
  EXPECT_NEAR(shell->transform().position().y, 0.5f, 1e-5f);
  ExpectNear(shell->velocity, {0, 0, 0}, 1e-3f);
  // Angular drag is zero here, so contact with the ground has to stop the spin.
  ExpectNear(shell->angularVelocity, {0, 0, 0}, 1e-3f);

  // Something that starts below the ground keeps falling; without the plane everything does.
  Rigidbody* under = Body({0, -1, 0}, 1, true);
  Steps(10);
  // Ten steps of free fall drop 9.81 * 0.0004 * 55, about 0.22, to roughly -1.22.
  EXPECT_LT(under->transform().position().y, -1.1f);
  PhysicsWorld::Get().ground().enabled = false;
  Steps(10);
  // The resting shell must start falling again once its support is gone: 0.5 - 0.22 is about 0.28.
  EXPECT_LT(shell->transform().position().y, 0.4f);
}

}  // namespace
}  // namespace ht
