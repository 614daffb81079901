#pragma once
// One civilian: walks from one randomly chosen walk point to another, changing its goal at
// jittered intervals. It pays no heed to zombies; one that touches it converts it.

#include <vector>

#include "platform/component.hpp"
#include "platform/ref.hpp"

namespace ht {
class Animator;
}

namespace ht::campaign {

class ControllerAmbulo;

class people : public Component {
 public:
  float afraidDist = 0;                         ///< carried, not consulted
  float runDist = 0;                            ///< carried, not consulted
  float timeTempNav = 0;                        ///< carried, not consulted
  Ref<GameObject> target;                       ///< carried, not consulted
  Ref<GameObject> targetWalk;                   ///< the walk point it heads for
  Ref<Animator> ani;                            ///< int "afraid", trigger "run"
  Ref<GameObject> zombie;                       ///< carried, not consulted
  float turnCD = 0;                             ///< mean seconds between goal changes
  float timeTemp_turn = 0;                      ///< game time of the next goal change
  std::vector<Ref<GameObject>> enemyWalkPoint;  ///< found once, on the first frame
  Ref<GameObject> closest;                      ///< carried, not consulted

  void Start() override;
  void FixedUpdate() override;

 private:
  void NewGoal();

  Ref<ControllerAmbulo> driver_;
};

}  // namespace ht::campaign
