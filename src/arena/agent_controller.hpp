#pragma once
// One creature of the arena: a civilian, a follower in a team's crowd, a team's leader, or a
// shooting unit. It wanders, follows its leader or is moved by the joystick; on contact it
// converts civilians and smaller crowds.

#include <vector>

#include "platform/component.hpp"
#include "platform/engine_local.hpp"
#include "platform/event.hpp"
#include "platform/math.hpp"
#include "platform/navigation/nav_mesh_path.hpp"
#include "platform/ref.hpp"

namespace ht {

class Animator;
class FaceCamera;
class NavMeshAgent;
class SphereCollider;
class projectileActor;

class AgentController : public Component {
 public:
  Ref<NavMeshAgent> agent;
  Ref<FaceCamera> TextAddOne;      ///< the plus-one text over a creature joining the player
  Ref<GameObject> FXDie;           ///< death effect
  Ref<Animator> AgentAnimator;     ///< the controller of the skin now shown
  Ref<SphereCollider> TakePeople;  ///< capture range; radius = the team's capture radius
  int Team = 0;                    ///< −1 for a civilian
  float HP = 100;
  int IndexCreature = 0;           ///< skin shown: index into CreatureAnimator
  bool ThisTargetForTeam = false;  ///< a team's leader
  bool PlayerControl = false;      ///< the player's leader, moved by the joystick
  bool Shoot = false;
  bool IsDead = false;
  Ref<GameObject> WalkTarget;
  float AttackDistance = 10;  ///< world units
  Vector3 LastTargetPos;
  Vector3 CurrenttargetPos;
  float TimeTakeTarget = 0.5f;      ///< seconds between two handled contacts
  float CurrentTimeTakeTarget = 1;  ///< game time before which contacts are ignored
  /// The animator of each skin; 0 is the civilian look. Every skin poses the same figure with
  /// the same graph, so one animator serves them all: a skin is a wardrobe entry of the
  /// creature's figure, not an object of its own, and a crowd carries one animator a creature.
  struct SkinAnimators {
    Ref<Animator> animator;
    int skins = 0;
    size_t size() const { return static_cast<size_t>(skins); }
    Ref<Animator> operator[](size_t skin) const { return skin < size() ? animator : nullptr; }
  } CreatureAnimator;
  Ref<projectileActor> Gun;  ///< used when Shoot is set
  Ref<AgentController> Target;
  Ref<AgentController> cloneZ;

  /// A creature joined a team's crowd in a round (converted or captured); its Team is the new
  /// one, the number is the team it came from (−1: a civilian).
  static inline EngineEvent<AgentController&, int> CaptureEvent;
  /// A creature was killed; its Team is the one it died in.
  static inline EngineEvent<AgentController&> DeathEvent;

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  bool IdleInFixedUpdate() const override;
  void PrefetchForFixedUpdate() const override;
  void OnTriggerEnter(Collider& other) override;
  void OnDestroy() override;
  void ExpectMore(size_t count) override;

  void StartAgents();
  /// A shooting creature keeps its gun firing while its target is in range.
  void ShooAndCheckTarget();
  void SetSkinAnimator(int index);
  void FinishRoundforAgent(bool fin);
  /// Returns whether the creature is dead.
  bool SetDamage(float dmg);
  void DeathZombie();
  void RemoveFromList();
  /// Moves the creature straight into team `teaminvader`; false for leaders.
  bool CaptureUnit(int teaminvader);

  bool IsLeader() const { return ThisTargetForTeam || PlayerControl; }

 private:
  /// Puts skin, team colour and pose source on the creature's figure, when it has one.
  void ShowLook(int skin);
  void PickWanderTarget();
  /// A wanderer (civilian or computer leader) at its move point, ready for the next one.
  static bool Arrived(const NavMeshAgent& nav);
  void HandleContact(Collider& other);
  void ConvertInto(AgentController& c);
  Subscription finish_sub_ = 0;
  // The path a creature plans before taking it: only needed within StartAgents, so every
  // creature shares one instead of keeping its last (up to a kilobyte each in a big town).
  static inline EngineLocal<NavMeshPath> planned_;
};

}  // namespace ht
