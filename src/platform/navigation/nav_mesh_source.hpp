#pragma once
// Static geometry that the navigation mesh is built from: a walkable ground box or a box
// obstacle (a building, a wall), both given in world space.

#include <cstdint>

#include "platform/component.hpp"
#include "platform/math.hpp"

namespace ht {

class NavMeshSource : public Component {
 public:
  enum class Kind {
    Ground,    ///< its top face is walkable
    Obstacle,  ///< blocks walking; its roof is not walkable either
  };

  Kind kind = Kind::Ground;
  /// Box centre and full size in world units, not moved by the object's transform: sources are
  /// static, and the mesh only changes when NavigationSystem::Build runs again.
  Vector3 center;
  Vector3 size = {10, 0.2f, 10};

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class NavigationSystem;
  uint32_t live_slot_ = 0;
};

}  // namespace ht
