#pragma once
// A rival crowd's leader. It makes its crowd on its first frame, wanders between the level's walk
// points, now and then picks prey (the player's leader when near, else a civilian, else another
// crowd's leader) and heads for it for a few seconds. Its zombies do the fighting; the leader
// keeps the crowd's count, grows with it and reports its defeat to the level controller.

#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/ref.hpp"
#include "platform/routine.hpp"
#include "platform/template.hpp"

namespace ht::campaign {

class enemy : public Component {
 public:
  /// Kind of this crowd's zombies: index into the level controller's zombieObj.
  int zombieindex = 0;
  /// Zombies made on the first frame; 2 at level 1 whatever is set.
  int zombieCount = 0;
  /// Campaign level; clamped on the first frame to the number of zombie templates.
  int level = 0;
  float speed = 0;            ///< world units per second
  float turnCD = 0;           ///< mean seconds between wander targets
  float timeTemp_turn = 0;    ///< game time of the next wander target
  float checkCD = 0;          ///< mean seconds between prey checks
  float checkDist = 0;        ///< squared distance: FindClosester's limit
  float checkPlayerDist = 0;  ///< plain distance under which the player's leader is chased
  /// The level controller's zombie templates; only their number matters here.
  std::vector<Template<GameObject>> zombieObj;
  std::string nameText;      ///< rich text
  Ref<GameObject> nameInUI;  ///< this crowd's line in the on-screen rival list
  float timeTemp_check = 0;  ///< game time of the next prey check
  std::vector<Ref<GameObject>> enemyWalkPoint;
  Ref<GameObject> target;   ///< walk point or prey being headed for
  bool fireDO = false;      ///< a chase runs
  int zombieCountTemp = 0;  ///< current size of the crowd
  bool beginDO = false;     ///< false for the first second
  Ref<GameObject> nameObj;  ///< the floating name label
  Ref<GameObject> closest;  ///< FindClosester's memory; not cleared between searches

  void Start() override;
  void FixedUpdate() override;

  void zombieAdd();
  void zombieDown();
  void scaleCheck();
  /// Nearest object tagged `str` within checkDist (squared), this leader excluded; when none
  /// qualifies, what an earlier search found, if it still exists.
  GameObject* FindClosester(const std::string& str);

  Routine waitBegin();
  Routine waitFireOver(int timeCount);
  Routine waitDestroy();

 private:
  float NextInterval(float mean);
};

}  // namespace ht::campaign
