#pragma once
// A bot that plays a campaign level as a fair player would, through the on-screen joystick
// only: it flees rival crowds at least as large as its own, chases smaller ones, picks up
// downed zombies and gathers civilians, and otherwise roams the walk points. It says when a
// skill is worth a press (the pilot presses the button). It reads the level from the level
// controller and never draws from the game's generator.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "autoplay/stuck_guard.hpp"
#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/random.hpp"
#include "platform/ref.hpp"

namespace ht {

class Joystick;

namespace campaign {
class gameManage;
class player;
}  // namespace campaign

class CampaignBot : public Component {
 public:
  enum class Goal { None, Flee, Chase, PickUp, Civilian, Wander };

  /// "greedy" plays; "idle" never touches the stick or a skill.
  static const std::vector<std::string_view>& Names();

  explicit CampaignBot(std::string name = "greedy", uint64_t seed = 1);

  /// Seconds of game time between decisions; the stick holds its direction in between.
  float DecisionInterval = 0.25f;
  /// Rival zombies of a crowd at least as large as ours closer than this are fled (world units).
  float ThreatRange = 16;
  /// Leaders of smaller crowds closer than this are chased before anything is gathered; further
  /// ones only when there is nothing to gather (world units).
  float ChaseRange = 45;
  /// Civilians and downed zombies closer than this are gone for (world units).
  float GatherRange = 60;
  /// Steering this long (seconds) while covering less than StuckDistance means stuck.
  float StuckSeconds = 1;
  float StuckDistance = 1.5f;
  float DetourSeconds = 0.75f;
  float ArriveDistance = 4;
  float WanderSeconds = 10;
  /// Heal when this share of the crowd's life is missing, over at least three zombies.
  float HealWhenMissing = 0.3f;

  Goal goal() const { return goal_; }
  /// The add-zombie skill is worth a press now: always, while a level runs.
  bool WantsAddZombie() const;
  /// The heal skill is worth a press now.
  bool WantsHeal() const;

  void Update() override;

 private:
  struct Crowd {
    Vector3 at;
    int size;
  };
  Vector3 Decide(const campaign::gameManage& gm, const campaign::player& me, Vector3 at, float now);
  void ReadRivals(Vector3 at);
  Vector3 Wander(Vector3 at, float now);
  Vector3 AvoidBeingStuck(Vector3 desired, Vector3 at, float now, float goalDistance);
  void Steer(Joystick& stick, Vector3 world);

  std::string name_;
  bool plays_ = false;
  Random random_;
  float next_decision_ = 0;
  Goal goal_ = Goal::None;
  bool heal_ = false;
  bool running_ = false;
  std::vector<Crowd> rivals_;  // refreshed every decision, capacity kept
  Vector3 wander_point_;
  bool has_wander_point_ = false;
  float wander_until_ = 0;
  StuckGuard stuck_;
};

}  // namespace ht
