#pragma once
// A campaign zombie's blow and its kind's skill: plain blow (0), ranged fire (1), berserk (2),
// self-heal (3) and area blow (4). All damage goes through the victim's zombieHit, with this
// zombie's leader so that a kill by the player's crowd can be rewarded.

#include "platform/component.hpp"
#include "platform/ref.hpp"
#include "platform/routine.hpp"
#include "platform/template.hpp"

namespace ht::campaign {

class atk : public Component {
 public:
  /// Leader of this zombie's crowd: tells friend from foe, passed to every victim.
  Ref<GameObject> target;
  /// Zombie kind; selects the skill.
  int zombieNum = 0;
  /// Damage of one blow or one bullet.
  float atkCount = 0;
  /// Kind 1: bullet; 2: berserk aura; 3: heal effect; 4: blast.
  Template<GameObject> atkObj;
  float atkDistLong = 0;  ///< kind 1: firing range, world units
  float atkCdlong = 0;    ///< kind 1: seconds between shot tests
  float timeTemp = 0;     ///< kind 1: game time of the next shot test
  /// Dying or downed: no ranged fire.
  bool unAtk = false;
  float kuangbaoCD = 0;     ///< kind 2: seconds a berserk state lasts
  bool kuangbaoDO = false;  ///< kind 2: berserk
  Ref<GameObject> kuangbaoFX;
  float atkDistCircle = 0;  ///< kind 4: radius of the area blow, world units
  /// FindClosestEnemy's memory; not cleared between searches.
  Ref<GameObject> closest;

  /// The blow for a contact that began with the zombie object `targetAtk`.
  void atkShow(Ref<GameObject> targetAtk);
  /// Nearest zombie of another crowd that is neither dying nor downed, at any distance; when none
  /// qualifies, what an earlier search found, if it still exists.
  GameObject* FindClosestEnemy();
  Routine waitkuangbao();

  /// Ranged fire.
  void FixedUpdate() override;
};

}  // namespace ht::campaign
