#pragma once
// Small navigation scenes shared by the tests, the benchmarks and debugging: flat ground with
// box buildings. Call NavigationSystem::Get().Build() after building one.

#include <string>

#include "platform/game_object.hpp"
#include "platform/navigation/nav_mesh_source.hpp"
#include "platform/navigation/off_mesh_link.hpp"

namespace ht::nav_scenes {

/// Ground whose top face is at y = 0, `width` x `depth` world units around (cx, cz).
inline NavMeshSource* Ground(float cx, float cz, float width, float depth) {
  auto* s = GameObject::Create("Ground")->AddComponent<NavMeshSource>();
  s->kind = NavMeshSource::Kind::Ground;
  s->center = {cx, -0.1f, cz};
  s->size = {width, 0.2f, depth};
  return s;
}

/// A building standing on the ground (y = 0), `height` tall.
inline NavMeshSource* Building(float cx, float cz, float width, float depth, float height = 6) {
  auto* s = GameObject::Create("Building")->AddComponent<NavMeshSource>();
  s->kind = NavMeshSource::Kind::Obstacle;
  s->center = {cx, height * 0.5f, cz};
  s->size = {width, height, depth};
  return s;
}

/// 40 x 40 ground with one 10 x 10 building in the middle.
inline void Courtyard() {
  Ground(0, 0, 40, 40);
  Building(0, 0, 10, 10);
}

/// An off-mesh link from `start` to `end`, given as points (world units).
inline OffMeshLink* Link(Vector3 start, Vector3 end, bool biDirectional = true) {
  auto* l = GameObject::Create("Link")->AddComponent<OffMeshLink>();
  l->startPoint = start;
  l->endPoint = end;
  l->biDirectional = biDirectional;
  return l;
}

/// 40 x 20 ground cut in two by a fence 1 wide and 1.2 high along x = 0. `gap` > 0 leaves a
/// way round at the +z end, that many world units wide (before the agents' radius).
inline void FencedField(float gap = 0) {
  Ground(0, 0, 40, 20);
  const float depth = 22 - gap;  // from z = -11 to 11 - gap
  Building(0, -11 + depth * 0.5f, 1, depth, 1.2f);
}

/// A `size` x `size` town centred on the origin: square blocks of `block` world units, each a
/// building that leaves streets `street` wide.
inline void Town(float size = 300, float block = 20, float street = 8) {
  Ground(0, 0, size, size);
  const int n = static_cast<int>(size / block);
  const float side = block - street;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const float cx = -size * 0.5f + block * (static_cast<float>(i) + 0.5f);
      const float cz = -size * 0.5f + block * (static_cast<float>(j) + 0.5f);
      if ((i + j) % 5 == 2) continue;  // a square now and then, so the streets are not all alike
      Building(cx, cz, side, side, 4 + static_cast<float>((i * 7 + j * 3) % 5));
    }
}

}  // namespace ht::nav_scenes
