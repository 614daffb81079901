/*
 * Builds three tracked vehicles as scenery for the arena town: one patrols a street, one pivots on
 * the spot and one stands parked. A shared assembly path creates the body, then a left and a right
 * track as its children, each with its wheels, and hands both to the body's tank-track controller.
 * Movement is added afterwards by the caller, so a vehicle without a driver component is simply
 * left where it was placed.
 */
#include "content/arena_vehicles.hpp"

#include <memory>
#include <string>

#include "platform/game_object.hpp"
#include "platform/render/looks.hpp"
#include "platform/render/material.hpp"
#include "scene_props/tank_tracks_controller.hpp"
#include "scene_props/vehicle_driver.hpp"

namespace ht::arena_content {
namespace {

// Sizes in world units.
constexpr float kGauge = 3.2f;        // between the track centres
constexpr float kTrackLength = 5.8f;  // along the hull
constexpr float kDriveRadius = 0.45f;
constexpr float kRoadRadius = 0.4f;
constexpr int kDriveTeeth = 11;
// Keep this at four times kTextureWraps (76 / 4 = 19), or the teeth drawn in the texture no longer
// match the tooth count.
constexpr int kTrackTeeth = 76;
constexpr int kTextureWraps = 19;  // four teeth per texture repeat
constexpr float kTrackThickness = 0.08f;
constexpr int kRoadWheels = 5;
const Color kHull{0.33f, 0.38f, 0.24f, 1}, kTrackColor{0.16f, 0.16f, 0.17f, 1};

// The town's streets run every 36 units from -144 to 144 (the arena builder's layout).
constexpr float kStreet(int k) { return -144.0f + 36.0f * static_cast<float>(k); }

std::shared_ptr<Material> TrackMaterial() {
  auto m = std::make_shared<Material>("TankTrack");
  m->set_mainTexture("tank_track");
  m->SetTexture("_BumpMap", "tank_track_normal");
  // Repeats the texture only along its second axis, with the same wrap count that Track gives the
  // controller; the two must agree.
  m->SetTextureScale("_MainTex", {1, static_cast<float>(kTextureWraps)});
  m->color = kTrackColor;
  return m;
}

void Shape(GameObject* o, ShapeLook::Mesh mesh, Vector3 offset, Vector3 size, Color c) {
  auto* s = o->AddComponent<ShapeLook>();
  s->mesh = mesh;
  s->offset = offset;
  s->size = size;
  s->color = c;
  s->turn = true;
}

// Wheels are parented to the track object, so their positions are relative to the track's centre
// line, not the hull's. They carry no shape of their own; the controller receives them with the
// radii set here.
TrackController Track(GameObject* body, const std::string& side, float x,
                      const std::shared_ptr<Material>& material) {
  GameObject* track = GameObject::Create(side + "Track", &body->transform());
  track->transform().SetLocalPosition({x, 0, 0});
  track->AddComponent<Renderer>()->set_sharedMaterial(material);
  Shape(track, ShapeLook::Mesh::Box, {0, 0.5f, 0}, {0.8f, 1.0f, kTrackLength}, kTrackColor);

  TrackController c;
  c.track = track;
  c.trackToothCount = kTrackTeeth;
  c.trackTextureWrapCount = kTextureWraps;
  c.trackThickness = kTrackThickness;
  GameObject* drive = GameObject::Create(side + "DriveWheel", &track->transform());
  drive->transform().SetLocalPosition({0, 0.6f, kTrackLength * 0.5f - 0.5f});
  c.driveWheel = {drive, kDriveRadius, kDriveTeeth};
  for (int i = 0; i < kRoadWheels; ++i) {
    GameObject* w = GameObject::Create(side + "RoadWheel" + std::to_string(i), &track->transform());
    // Starts 0.9 in from the rear end and steps forward by 0.9: z runs -2.0, -1.1, -0.2, 0.7, 1.6,
    // behind the drive wheel at 2.4. The step exceeds the 0.8 wheel diameter, so road wheels don't
    // overlap.
    const float z = -kTrackLength * 0.5f + 0.9f + static_cast<float>(i) * 0.9f;
    w->transform().SetLocalPosition({0, 0.4f, z});
    c.nonDriveWheels.push_back({w, kRoadRadius});
  }
  return c;
}

TankTracksController* Vehicle(const std::string& name, Vector3 at, float headingDeg) {
  GameObject* body = GameObject::Create(name);
  body->transform().SetPosition(at);
  body->transform().SetRotation(Quaternion::Euler(0, headingDeg, 0));
  Shape(body, ShapeLook::Mesh::Box, {0, 1.3f, 0}, {kGauge - 0.4f, 1.0f, kTrackLength - 0.4f},
        kHull);
  Shape(body, ShapeLook::Mesh::Box, {0, 2.15f, -0.3f}, {1.8f, 0.7f, 2.2f}, kHull);
  // One material per vehicle, shared by its two tracks but not with other vehicles.
  const std::shared_ptr<Material> material = TrackMaterial();
  auto* tracks = body->AddComponent<TankTracksController>();
  tracks->leftTrack = Track(body, "Left", -kGauge * 0.5f, material);
  tracks->rightTrack = Track(body, "Right", kGauge * 0.5f, material);
  return tracks;
}

}  // namespace

void BuildArenaVehicles() {
  // Along the street south of the central park, in free-wheel mode: the tracks run by how far
  // the hull moves.
  TankTracksController* patrol = Vehicle("TrackedVehicle_Patrol", {-100, 0, kStreet(3)}, 90);
  patrol->leftFreeWheel = patrol->rightFreeWheel = true;
  auto* driver = patrol->gameObject().AddComponent<VehicleDriver>();
  driver->mode = VehicleDriver::Mode::Patrol;
  driver->from = {-100, 0, kStreet(3)};
  driver->to = {100, 0, kStreet(3)};
  driver->speed = 5;

  // On the market square beside its statue, turning on the spot: the tracks run opposite ways.
  TankTracksController* pivot =
      Vehicle("TrackedVehicle_Pivot", {kStreet(0) + 18, 0, kStreet(5) + 27}, 0);
  // Equal and opposite speeds; the driver also gets the gauge that spaced the tracks, so both work
  // from the same 3.2 width.
  pivot->leftSpeed = 1.2f;
  pivot->rightSpeed = -1.2f;
  auto* turner = pivot->gameObject().AddComponent<VehicleDriver>();
  turner->mode = VehicleDriver::Mode::Pivot;
  turner->trackGauge = kGauge;
  turner->tracks = pivot;

  // Parked on the station square, clear of its statue.
  Vehicle("TrackedVehicle_Parked", {kStreet(5) + 18, 0, kStreet(6) + 10}, 30);
}

}  // namespace ht::arena_content
