// Tracked vehicle props: the cost of one vehicle (two tracks, a drive wheel and five road wheels
// each) for one frame, driving along a street in free-wheel mode.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/render/material.hpp"
#include "scene_props/tank_tracks_controller.hpp"
#include "scene_props/vehicle_driver.hpp"

namespace ht {
namespace {

// Builds one track under `body`: the track object carries the renderer, and its six wheels are its
// children, so they all move with the vehicle. The returned struct only refers to these objects,
// which already hang in the hierarchy when the caller stores it.
TrackController MakeTrack(GameObject* body, const std::string& side,
                          const std::shared_ptr<Material>& m) {
  GameObject* track = GameObject::Create(side, &body->transform());
  track->AddComponent<Renderer>()->set_sharedMaterial(m);
  TrackController c;
  c.track = track;
  c.trackToothCount = 76;
  c.trackTextureWrapCount = 19;
  c.driveWheel = {GameObject::Create("Drive", &track->transform()), 0.45f, 11};
  for (int i = 0; i < 5; ++i)
    c.nonDriveWheels.push_back({GameObject::Create("Road", &track->transform()), 0.4f});
  return c;
}

void BM_TrackedVehicleFrame(benchmark::State& state) {
  const int vehicles = static_cast<int>(state.range(0));
  Engine engine;
  // One material is shared by the tracks of all vehicles.
  auto material = std::make_shared<Material>("track");
  for (int v = 0; v < vehicles; ++v) {
    GameObject* body = GameObject::Create("Vehicle");
    auto* tracks = body->AddComponent<TankTracksController>();
    tracks->leftTrack = MakeTrack(body, "Left", material);
    tracks->rightTrack = MakeTrack(body, "Right", material);
    tracks->leftFreeWheel = tracks->rightFreeWheel = true;
    auto* driver = body->AddComponent<VehicleDriver>();
    // Each vehicle drives 200 units along x in its own lane, one unit of z from the next.
    driver->from = {-100, 0, static_cast<float>(v)};
    driver->to = {100, 0, static_cast<float>(v)};
  }
  // Keeps first-frame work out of the timed loop.
  engine.RunFrames(2);
  for (auto _ : state) engine.Frame(1.0 / 60);
  // The rate divides by elapsed seconds and the inversion flips it, leaving microseconds per
  // vehicle per frame: 100 vehicles over 60 frames in 0.03 s give 0.006 / 0.03 = 0.2, inverted 5.
  state.counters["vehicle_frame_us"] = benchmark::Counter(
      static_cast<double>(vehicles) * static_cast<double>(state.iterations()) * 1e-6,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TrackedVehicleFrame)->Arg(3)->Arg(100);

}  // namespace
}  // namespace ht
