// Tracked vehicle props: wheels turn and the track texture scrolls by the distance the track
// ran, from a set speed or from the track's own movement.

#include "scene_props/tank_tracks_controller.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/render/material.hpp"

namespace ht {
namespace {

constexpr double kFrame = 1.0 / 16;  // exact in binary

/// How far, in degrees, `o`'s local rotation is from a turn of `degrees` about its x axis.
float OffTurn(const GameObject* o, float degrees) {
  return Quaternion::Angle(o->transform().localRotation(),
                           Quaternion::AngleAxis(degrees, Vector3::right()));
}

struct Vehicle {
  GameObject* body = nullptr;
  GameObject* track = nullptr;
  GameObject* drive = nullptr;
  GameObject* road = nullptr;
  TankTracksController* tracks = nullptr;
  TrackController& left() { return *tracks->leftTrack; }
  float offset(const char* slot = "_MainTex") {
    return track->GetComponent<Renderer>()->material()->GetTextureOffset(slot).y;
  }
};

struct TrackSpec {
  float driveRadius = 0.5f;
  int driveTeeth = 10;
  int trackTeeth = 80;
  int wraps = 20;
  float thickness = 0;
  float roadRadius = 0.5f;
  bool renderer = true;
  bool material = true;
};

Vehicle Make(const TrackSpec& s = {}) {
  Vehicle v;
  v.body = GameObject::Create("Tank");
  v.track = GameObject::Create("LeftTrack", &v.body->transform());
  if (s.renderer) {
    auto* r = v.track->AddComponent<Renderer>();
    if (s.material) r->set_sharedMaterial(std::make_shared<Material>("track"));
  }
  v.drive = GameObject::Create("Drive", &v.track->transform());
  v.road = GameObject::Create("Road", &v.track->transform());
  v.tracks = v.body->AddComponent<TankTracksController>();
  TrackController c;
  c.track = v.track;
  c.trackToothCount = s.trackTeeth;
  c.trackTextureWrapCount = s.wraps;
  c.trackThickness = s.thickness;
  c.driveWheel = {v.drive, s.driveRadius, s.driveTeeth};
  c.nonDriveWheels = {{v.road, s.roadRadius}};
  v.tracks->leftTrack = c;
  return v;
}

class TankTracksTest : public ::testing::Test {
 protected:
  void Frames(int n) { engine.RunFrames(n, kFrame); }
  Engine engine;
};

TEST_F(TankTracksTest, ASetSpeedTurnsTheWheelsAndScrollsTheTextureBothWays) {
  // 1 unit a second for a second on wheels of radius 0.5: 114.59 degrees; the texture moves
  // 10 teeth of 80 per turn, 20 repeats along the track.
  struct Case {
    float speed;
    float degrees;
  };
  for (const Case c : {Case{1, 114.59156f}, Case{-1, -114.59156f}, Case{0, 0}}) {
    Vehicle v = Make();
    v.tracks->leftSpeed = c.speed;
    Frames(16);  // one second; the first frame sets up and runs
    EXPECT_NEAR(v.left().driveWheelRotationAngle, c.degrees, 1e-3) << c.speed;
    EXPECT_LT(OffTurn(v.drive, c.degrees), 0.05f) << c.speed;
    EXPECT_LT(OffTurn(v.road, c.degrees), 0.05f) << c.speed;
    // A road wheel keeps its angle in 0..360.
    const float road = c.degrees < 0 ? 360 + c.degrees : c.degrees;
    EXPECT_NEAR(v.left().nonDriveWheelCurrentRotationAngles[0], road, 1e-3) << c.speed;
    const float expectedOffset = 10 * c.degrees * 20 / (80 * 360.0f);
    EXPECT_NEAR(v.offset(), expectedOffset, 1e-5) << c.speed;
    EXPECT_NEAR(v.offset("_BumpMap"), expectedOffset, 1e-5) << c.speed;
    Destroy(v.body);
    Frames(1);
  }
}

TEST_F(TankTracksTest, FreeWheelRunsByTheTracksOwnForwardMovement) {
  Vehicle v = Make();
  v.tracks->leftFreeWheel = true;
  v.tracks->leftSpeed = 50;  // ignored in free-wheel mode
  Frames(1);
  Frames(5);  // standing still: nothing moves
  EXPECT_FLOAT_EQ(v.left().driveWheelRotationAngle, 0);
  EXPECT_FLOAT_EQ(v.offset(), 0);

  v.body->transform().SetRotation(Quaternion::Euler(0, 90, 0));  // forward is now +x
  Frames(1);
  v.body->transform().SetPosition({1, 0, 0});
  Frames(1);
  EXPECT_NEAR(v.left().nonDriveWheelCurrentRotationAngles[0], 114.59156f, 1e-3);
  EXPECT_NEAR(v.left().driveWheelRotationAngle, 114.59156f, 1e-3);
  // Sideways movement is no run at all.
  v.body->transform().SetPosition({1, 0, 5});
  Frames(1);
  EXPECT_NEAR(v.left().driveWheelRotationAngle, 114.59156f, 1e-3);
}

TEST_F(TankTracksTest, DirectionFlagsReverseTheTextureOrTheWheelsAndTheTexture) {
  struct Case {
    trackDirectionAdjust trackDir, wheelDir;
    float wheelSign, textureSign;
  };
  const auto pos = trackDirectionAdjust::positiveDir, neg = trackDirectionAdjust::negativeDir;
  for (const Case c : {Case{pos, pos, 1, 1}, Case{neg, pos, 1, -1}, Case{pos, neg, -1, -1},
                       Case{neg, neg, -1, 1}}) {
    Vehicle v = Make();
    v.left().trackDir = c.trackDir;
    v.left().wheelDir = c.wheelDir;
    v.tracks->leftSpeed = 1;
    Frames(16);
    EXPECT_NEAR(v.left().driveWheelRotationAngle, c.wheelSign * 114.59156f, 1e-3);
    EXPECT_NEAR(v.offset(), c.textureSign * 10 * 114.59156f * 20 / (80 * 360.0f), 1e-5);
    Destroy(v.body);
    Frames(1);
  }
  // A flag changed at run time counts from the next frame.
  Vehicle v = Make();
  v.tracks->leftSpeed = 1;
  Frames(16);
  v.left().wheelDir = neg;
  Frames(16);
  EXPECT_NEAR(v.left().driveWheelRotationAngle, 0, 1e-3);
}

TEST_F(TankTracksTest, ADriveWheelOfNoSizeStopsTheWholeTrack) {
  Vehicle v = Make({.driveRadius = 0});
  v.tracks->leftSpeed = 3;
  Frames(20);
  EXPECT_FLOAT_EQ(v.left().driveWheelRotationAngle, 0);
  EXPECT_FLOAT_EQ(v.left().nonDriveWheelCurrentRotationAngles[0], 0);
  EXPECT_FLOAT_EQ(v.offset(), 0);
  EXPECT_LT(OffTurn(v.road, 0), 0.01f);
}

TEST_F(TankTracksTest, NoTextureRepeatsKeepsTheTextureAndRoadWheelsStillWhileTheDriveTurns) {
  Vehicle v = Make({.wraps = 0});
  v.tracks->leftSpeed = 1;
  Frames(16);
  EXPECT_NEAR(v.left().driveWheelRotationAngle, 114.59156f, 1e-3);
  EXPECT_FLOAT_EQ(v.offset(), 0);
  EXPECT_FLOAT_EQ(v.left().nonDriveWheelCurrentRotationAngles[0], 0);
}

TEST_F(TankTracksTest, ATrackWithoutRendererOrMaterialNeverAnimates) {
  for (const TrackSpec s : {TrackSpec{.renderer = false}, TrackSpec{.material = false}}) {
    Vehicle v = Make(s);
    v.tracks->leftSpeed = 2;
    Frames(10);
    EXPECT_FALSE(v.left().trackActive);
    EXPECT_FLOAT_EQ(v.left().driveWheelRotationAngle, 0);
    EXPECT_LT(OffTurn(v.drive, 0), 0.01f);
    Destroy(v.body);
    Frames(1);
  }
}

TEST_F(TankTracksTest, TheDriveAngleWrapsAtTheTeethLimitAndATrackWithoutTeethKeepsItsTexture) {
  // Limit 1 x 1 x 360 degrees: a wheel of circumference 1 at 5 units a second passes it often.
  Vehicle v = Make({.driveRadius = 1 / 6.2831855f, .driveTeeth = 1, .trackTeeth = 1, .wraps = 1});
  v.tracks->leftSpeed = 5;
  for (int i = 0; i < 40; ++i) {
    Frames(1);
    EXPECT_LE(std::abs(v.left().driveWheelRotationAngle), 360.0f + 1e-3f);
  }
  Vehicle bare = Make({.trackTeeth = 0});
  bare.tracks->leftSpeed = 1;
  Frames(16);
  EXPECT_NEAR(bare.left().driveWheelRotationAngle, 114.59156f, 1e-3);
  EXPECT_FLOAT_EQ(bare.offset(), 0);  // not NaN
}

TEST_F(TankTracksTest, EitherTrackMayBeAbsent) {
  Vehicle v = Make();
  v.tracks->rightTrack = v.tracks->leftTrack;
  v.tracks->leftTrack.reset();
  v.tracks->rightSpeed = 1;
  v.tracks->leftSpeed = 7;
  Frames(16);
  EXPECT_NEAR(v.tracks->rightTrack->driveWheelRotationAngle, 114.59156f, 1e-3);
}

}  // namespace
}  // namespace ht
