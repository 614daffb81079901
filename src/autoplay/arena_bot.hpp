#pragma once
// A bot that plays arena mode as a player would, through the on-screen joystick only: it flees
// larger crowds, hunts smaller crowds' leaders, collects civilians and otherwise roams. It reads
// the round from GameManager and never draws from the game's generator, so a seeded game with a
// seeded bot plays the same every time.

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

class AgentController;
class GameManager;
class Joystick;

class ArenaBot : public Component {
 public:
  /// What the bot is doing after its last decision.
  enum class Goal { None, Flee, Chase, Civilian, Wander };

  /// The bots `--bot NAME` can choose: "greedy" plays, "idle" never touches the stick.
  static const std::vector<std::string_view>& Names();
  static bool IsKnown(std::string_view name);

  /// An unknown name plays like "idle" (and says so in the log when the bot starts).
  explicit ArenaBot(std::string name = "greedy", uint64_t seed = 1);

  /// The stick to steer; when unset, GameManager's joystick.
  Ref<Joystick> joystick;
  /// Seconds of game time between two decisions; the stick holds its direction in between.
  float DecisionInterval = 0.25f;
  /// Members of a larger crowd closer than this are fled from (world units).
  float ThreatRange = 25;
  /// Leaders of smaller crowds closer than this are hunted (world units).
  float ChaseRange = 30;
  /// Steering for this long (seconds) while covering less than StuckDistance means stuck.
  float StuckSeconds = 1;
  float StuckDistance = 1.5f;
  /// How long a sideways detour around an obstacle lasts (seconds).
  float DetourSeconds = 0.75f;
  /// A move point closer than this counts as reached (world units).
  float ArriveDistance = 3;
  /// A roam toward one move point is given up after this long (seconds).
  float WanderSeconds = 8;

  const std::string& name() const { return name_; }
  Goal goal() const { return goal_; }
  /// The world direction (y = 0, unit length or zero) of the last decision.
  Vector3 steering() const { return steering_; }

  void Start() override;
  void Update() override;

 private:
  /// One decision: where to go now, as a flat unit world direction (zero: stand still).
  Vector3 Decide(const GameManager& gm, const AgentController& leader, float now);
  // Each finds its target, writes the flat unit direction to it and tells whether it found one.
  bool FindThreat(const GameManager& gm, Vector3 at, int crowd, Vector3& away);
  bool FindPrey(const GameManager& gm, Vector3 at, int crowd, Vector3& toward);
  bool FindCivilian(const GameManager& gm, Vector3 at, Vector3& toward);
  Vector3 Wander(const GameManager& gm, Vector3 at, float now);
  /// Sideways for a moment when steering has not moved the leader for StuckSeconds.
  Vector3 AvoidBeingStuck(Vector3 desired, Vector3 at, float now);
  void Steer(Joystick& stick, Vector3 world);

  std::string name_;
  bool plays_ = false;
  Random random_;
  float next_decision_ = 0;
  Goal goal_ = Goal::None;
  float goal_distance_ = 0;  ///< world units to the point steered at; infinite when fleeing
  Vector3 steering_;

  // Leaders of the crowds worth avoiding, refreshed every decision (capacity kept).
  std::vector<Vector3> threat_leaders_;

  // Roaming.
  Vector3 wander_point_;
  bool has_wander_point_ = false;
  float wander_until_ = 0;

  StuckGuard stuck_;
};

}  // namespace ht
