#pragma once
// Small scene aids: the scoreboard key, a point marker for the scene editor, and a distance probe.

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"

namespace ht {

/// Tab shows or hides the live scoreboard.
class WindowManager : public Component {
 public:
  Ref<GameObject> scoreBoard;
  void Update() override;
};

/// Marks a spawn or move point; a scene editor draws a sphere of SzieGizmo in ColorGizmo at it.
/// It takes no part in play.
class GizmosPoint : public Component {
 public:
  Color ColorGizmo = Color::white();
  float SzieGizmo = 1;
};

/// Writes the distance between t1 and t2 to the log every frame (tuning aid).
class TestDistance : public Component {
 public:
  Ref<GameObject> t1;
  Ref<GameObject> t2;
  void Update() override;
};

}  // namespace ht
