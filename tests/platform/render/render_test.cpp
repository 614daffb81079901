// Materials (texture slots, per-renderer copies) and the camera's projection to the screen.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/engine.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/material.hpp"
#include "platform/render/screen.hpp"

namespace ht {
namespace {

TEST(MaterialTest, TextureSlotsKeepTheirOwnOffsetAndScale) {
  Material m("track");
  m.SetTexture("_MainTex", "tank_track");
  m.SetTextureOffset("_MainTex", {0, 0.25f});
  m.SetTextureOffset("_BumpMap", {0, -0.5f});
  EXPECT_EQ(m.mainTextureOffset(), Vector2(0, 0.25f));
  EXPECT_EQ(m.GetTextureOffset("_BumpMap"), Vector2(0, -0.5f));
  EXPECT_EQ(m.mainTexture(), "tank_track");
  // The mainTexture accessors and the name "_MainTex" reach one slot, so a write by either is read
  // back by the other.
  m.set_mainTextureOffset({0.5f, 0});
  EXPECT_EQ(m.GetTextureOffset("_MainTex"), Vector2(0.5f, 0));
  EXPECT_EQ(m.GetTextureOffset("_BumpMap"), Vector2(0, -0.5f));
  // A slot never set reads as the defaults.
  EXPECT_FALSE(m.HasProperty("_DetailTex"));
  EXPECT_EQ(m.GetTextureOffset("_DetailTex"), Vector2(0, 0));
  EXPECT_EQ(m.GetTextureScale("_DetailTex"), Vector2(1, 1));
}

// material() gives the renderer a private copy on first use and puts it in place of the shared
// one, while sharedMaterial() just reports what is in place. Hence left's sharedMaterial() shows
// 0.3 below, and right and the test's own pointer still see 0.
TEST(MaterialTest, ARendererChangesOnlyItsOwnCopyOfASharedMaterial) {
  Engine engine;
  auto shared = std::make_shared<Material>("track");
  Renderer* left = GameObject::Create("left")->AddComponent<Renderer>();
  Renderer* right = GameObject::Create("right")->AddComponent<Renderer>();
  left->set_sharedMaterial(shared);
  right->set_sharedMaterial(shared);
  left->material()->set_mainTextureOffset({0, 0.3f});
  EXPECT_EQ(left->sharedMaterial()->mainTextureOffset(), Vector2(0, 0.3f));  // what it draws
  EXPECT_EQ(right->sharedMaterial()->mainTextureOffset(), Vector2(0, 0));
  EXPECT_EQ(shared->mainTextureOffset(), Vector2(0, 0));
  EXPECT_EQ(left->material(), left->material());  // copied once
  Renderer* bare = GameObject::Create("bare")->AddComponent<Renderer>();
  EXPECT_EQ(bare->material(), nullptr);
}

class CameraTest : public ::testing::Test {
 protected:
  // The screen size is static and outlives the fixture, so a test that changes it would shift the
  // 640 and 360 expected by others.
  void TearDown() override { Screen::SetSize(Screen::kDefaultWidth, Screen::kDefaultHeight); }
  // Tags the object so that Camera::main() can find it. The returned pointer is not for the caller
  // to delete; Destroy on its object ends it.
  Camera* MakeCamera(Vector3 at, Quaternion facing) {
    GameObject* o = GameObject::Create("Main Camera");
    o->set_tag("MainCamera");
    o->transform().SetPosition(at);
    o->transform().SetRotation(facing);
    return o->AddComponent<Camera>();
  }
  Engine engine;
};

TEST_F(CameraTest, WorldPointsLandWhereTheCameraSeesThem) {
  struct Case {
    Quaternion facing;
  };
  // The same checks for a camera looking along +z and for one turned and tilted.
  const Case cases[] = {{Quaternion::identity()}, {Quaternion::Euler(30, 90, 0)}};
  for (const Case& k : cases) {
    Camera* cam = MakeCamera({2, 5, -10}, k.facing);
    const Transform& t = cam->transform();
    // Ten units along the view axis: the middle of a 1280 by 720 screen, with z carrying the depth
    // along that axis.
    const Vector3 ahead = t.position() + t.forward() * 10;
    const Vector3 centre = cam->WorldToScreenPoint(ahead);
    EXPECT_NEAR(centre.x, 640, 1e-3);
    EXPECT_NEAR(centre.y, 360, 1e-3);
    EXPECT_NEAR(centre.z, 10, 1e-4);

    const Vector3 behind = cam->WorldToScreenPoint(t.position() - t.forward() * 4);
    EXPECT_NEAR(behind.z, -4, 1e-4);

    const Vector3 right = cam->WorldToScreenPoint(ahead + t.right());
    EXPECT_GT(right.x, 640);
    EXPECT_NEAR(right.y, 360, 1e-3);
    const Vector3 up = cam->WorldToScreenPoint(ahead + t.up());
    EXPECT_GT(up.y, 360);
    EXPECT_NEAR(up.x, 640, 1e-3);

    // A point on the top edge of a 60° view: tan(30°) × distance above the axis.
    const Vector3 top = cam->WorldToScreenPoint(ahead + t.up() * (10 * std::tan(Mathf::PI / 6)));
    // 10 × tan(30°) is about 5.77 units, which has to span the upper half of the screen, from 360
    // to 720.
    EXPECT_NEAR(top.y, 720, 1e-2);
    // ScreenToWorldPoint undoes the projection.
    const Vector3 back = cam->ScreenToWorldPoint(right);
    // right.z holds the depth 10; x and y alone would name a ray and not a point.
    EXPECT_NEAR(Vector3::Distance(back, ahead + t.right()), 0, 1e-4);
    Destroy(&cam->gameObject());
    // Destroy takes effect at the end of a frame, so one is run before the next pass makes its
    // camera.
    engine.Frame(0.01);
  }
}

TEST_F(CameraTest, TheScreenSizeScalesTheProjection) {
  Camera* cam = MakeCamera({0, 0, 0}, Quaternion::identity());
  // Set after the camera exists, so the projection must read the current size.
  Screen::SetSize(1920, 1080);
  const Vector3 p = cam->WorldToScreenPoint({0, 0, 5});
  EXPECT_NEAR(p.x, 960, 1e-3);
  EXPECT_NEAR(p.y, 540, 1e-3);
  // The horizontal extent follows the aspect: the right edge at tan(30°) × 16/9 × depth.
  const Vector3 edge = cam->WorldToScreenPoint({5 * std::tan(Mathf::PI / 6) * 16 / 9, 0, 5});
  // 5 × 0.577 × 16/9 is about 5.13 units, which maps to 960 pixels right of the centre at 960.
  EXPECT_NEAR(edge.x, 1920, 1e-2);
}

TEST_F(CameraTest, TheMainCameraIsTheFirstEnabledOneOnAnActiveTaggedObject) {
  EXPECT_EQ(Camera::main(), nullptr);
  Camera* off = MakeCamera({}, Quaternion::identity());
  Camera* on = MakeCamera({}, Quaternion::identity());
  GameObject::Create("untagged")->AddComponent<Camera>();
  // off was created first and would win if inactive objects counted.
  off->gameObject().SetActive(false);
  EXPECT_EQ(Camera::main(), on);
  on->set_enabled(false);
  // The untagged camera is still enabled, yet does not step in.
  EXPECT_EQ(Camera::main(), nullptr);
  off->gameObject().SetActive(true);
  EXPECT_EQ(Camera::main(), off);
}

}  // namespace
}  // namespace ht
