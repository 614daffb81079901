#pragma once
// One zombie of a campaign level, of the player's crowd or of a rival's. Its crowd is its
// `target`, the crowd's leader. It walks among the leader's formation points, turns civilians it
// touches into zombies of its crowd, starts a blow on zombies of other crowds and picks up downed
// ones. Out of life it vanishes (3 in 10) or lies downed, of no crowd, until any crowd takes it.

#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"
#include "platform/routine.hpp"

namespace ht {
class Animator;
class Collider;
}  // namespace ht

namespace ht::campaign {

class ControllerAmbulo;
class HPshow;
class ZombieList;
class atk;

class zombie : public Component {
 public:
  /// Kind: suffix of the upgrade keys and the skill of the attack component.
  int zombieNum = 0;
  Ref<ControllerAmbulo> cpz;
  Ref<Animator> ani;
  /// The crowd's leader; none from death on.
  Ref<GameObject> target;
  float HP = 0;         ///< template life
  float HP_player = 0;  ///< life as a member of the player's crowd
  float hpTemp = 0;     ///< current life
  float atkCount = 0;   ///< template attack
  float atkCount_player = 0;
  float atkCountTemp = 0;  ///< handed to the attack component
  /// Downed: lying, of no crowd, waiting to be picked up.
  bool recoverDO = false;
  Ref<GameObject> body;  ///< carried, not consulted
  bool isPlayer = false;
  Vector3 pos;                                ///< own position at the last physics step
  std::vector<Ref<GameObject>> targetPointS;  ///< the leader and all its descendants
  Ref<GameObject> targetPoint;
  float timeTemp = 0;  ///< game time of the next change of formation point
  /// Dead: between the fatal hit and lying downed or vanishing.
  bool dieDO = false;
  Ref<GameObject> zhishiObj;  ///< the downed marker
  Ref<HPshow> hpShow;         ///< carried, not driven here
  int level = 0;              ///< for a rival's stats
  /// Index of its template in the controller's zombieObj; civilians it converts use it.
  int indexZombie = 0;

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void OnTriggerEnter(Collider& other) override;

  /// Full life and attack by the rule of its crowd.
  void hpAndAtkCheck();
  void atkCheck();
  /// Damage dealt by the crowd led by `targetObj`.
  void zombieHit(float atkCount2, Ref<GameObject> targetObj);
  /// Joins the crowd already set in `target`.
  void recoverByOtherZombie();
  void recoverSkill();
  void recover();

  Routine waitRecover();

  /// Full life and attack now, by the rule of its crowd (what hpAndAtkCheck sets).
  float FullLife() const;
  float FullAttack() const;

 private:
  friend class ZombieList;

  void GatherTargetPoints();
  void LeaveList();

  int list_slot_ = -1;  // place in the controller's ListZombie
  /// Made without a leader (a preview outside any level): the level's end does not concern it.
  bool outside_level_ = false;
  Ref<atk> atk_;
  Ref<Collider> collider_;
};

}  // namespace ht::campaign
