#pragma once
// Animation controllers: named parameters (triggers, booleans, integers, floats) drive a small
// graph of timed states. Content builds a controller in code and shares it between every
// animator of a template; each Animator keeps its own parameter values, state and time.
// The renderer reads GetCurrentState() to pose a model.
//
// Time in a state is worked out from the animation clock when it is read, so an animator whose
// graph has nothing left to decide costs nothing per frame: it sleeps until a parameter
// changes, it is played, or its state reaches the end that an exit transition waits for.
// Controllers with state-enter behaviours are evaluated every frame, in registration order.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.hpp"

namespace ht {

class Animator;

enum class AnimatorControllerParameterType { Float, Int, Bool, Trigger };

/// How a transition condition tests its parameter.
enum class AnimatorConditionMode {
  If,        ///< trigger set, or bool true
  IfNot,     ///< bool false
  Equals,    ///< int == threshold
  NotEqual,  ///< int != threshold
  Greater,   ///< int or float > threshold
  Less,      ///< int or float < threshold
};

/// A behaviour attached to a state of a controller. It belongs to the controller, so it is
/// shared by every animator that uses it: keep per-animator data on the animator's object.
class StateMachineBehaviour {
 public:
  virtual ~StateMachineBehaviour() = default;
  /// Called in the animation phase of the frame in which `animator` enters the state (also the
  /// entry state, on the animator's first advance).
  virtual void OnStateEnter(Animator& animator) = 0;
};

struct AnimatorControllerParameter {
  std::string name;
  AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
  float defaultFloat = 0;
  int defaultInt = 0;
  bool defaultBool = false;
};

struct AnimatorCondition {
  int parameter = -1;  ///< index into the controller's parameters; -1 never holds
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  float threshold = 0;
};

struct AnimatorTransition {
  static constexpr int kAnyState = -1;
  int from = kAnyState;
  int to = 0;
  /// Also waits for the source state to end: a non-looping state once it has played its
  /// length, a looping one at the end of a cycle.
  bool onExit = false;
  /// Any-state transitions only: may re-enter the state they lead to.
  bool canTransitionToSelf = false;
  std::vector<AnimatorCondition> conditions;  ///< all must hold; triggers among them are consumed
};

struct AnimatorState {
  std::string name;
  float length = 1;  ///< seconds at speed 1; 0 ends at once
  bool loop = true;
  float speed = 1;
  std::vector<std::shared_ptr<StateMachineBehaviour>> behaviours;
  std::vector<int> transitions;  ///< indexes of the transitions leaving this state, in order
};

/// A state graph built by content, e.g.
///   auto c = std::make_shared<AnimatorController>("zombie");
///   c->AddBool("run"); c->AddTrigger("atk");
///   int idle = c->AddState("idle", 2.0f), atk = c->AddState("atk", 0.6f, false);
///   c->AddAnyStateTransition(atk).When("atk");
///   c->AddExitTransition(atk, idle);
class AnimatorController {
 public:
  /// Adds conditions to one transition; stays valid while more transitions are added.
  class TransitionBuilder {
   public:
    /// Trigger set, or bool true.
    TransitionBuilder& When(std::string_view parameter);
    /// Bool false.
    TransitionBuilder& WhenNot(std::string_view parameter);
    /// Any mode; a mode that does not fit the parameter's type logs an error and never holds.
    TransitionBuilder& When(std::string_view parameter, AnimatorConditionMode mode,
                            float threshold);
    TransitionBuilder& OnExit();
    TransitionBuilder& CanTransitionToSelf();

   private:
    friend class AnimatorController;
    TransitionBuilder(AnimatorController& c, size_t index) : controller_(&c), index_(index) {}
    AnimatorTransition& transition() const;
    AnimatorController* controller_;
    size_t index_;
  };

  explicit AnimatorController(std::string name = {}) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }

  // Parameters. A name already declared logs an error and keeps the first declaration.
  int AddParameter(AnimatorControllerParameter parameter);
  int AddTrigger(std::string name);
  int AddBool(std::string name, bool defaultValue = false);
  int AddInteger(std::string name, int defaultValue = 0);
  int AddFloat(std::string name, float defaultValue = 0);

  /// Adds a state and returns its index; the first state added is the entry state.
  int AddState(std::string name, float length, bool loop = true);
  void SetDefaultState(int state);
  /// Add behaviours before animators take the controller: one with behaviours is evaluated on
  /// every frame, one without only when its graph has something to decide.
  void AddBehaviour(int state, std::shared_ptr<StateMachineBehaviour> behaviour);
  bool hasBehaviours() const { return has_behaviours_; }

  /// Transitions are tried in this order every advance: any-state ones first, then those of
  /// the current state; the first whose conditions hold fires, at most one per advance.
  TransitionBuilder AddTransition(int from, int to);
  TransitionBuilder AddAnyStateTransition(int to);
  /// Fires when `from` ends (see AnimatorTransition::onExit), with any conditions added.
  TransitionBuilder AddExitTransition(int from, int to);

  /// Index, or -1.
  int FindState(std::string_view name) const;
  int FindParameter(std::string_view name) const;

  int defaultState() const { return default_state_; }
  const std::vector<AnimatorControllerParameter>& parameters() const { return parameters_; }
  const std::vector<AnimatorState>& states() const { return states_; }
  const std::vector<AnimatorTransition>& transitions() const { return transitions_; }
  const std::vector<int>& anyStateTransitions() const { return any_state_; }

 private:
  bool ValidState(int state, std::string_view what) const;
  TransitionBuilder NewTransition(int from, int to, bool on_exit);

  std::string name_;
  std::vector<AnimatorControllerParameter> parameters_;
  std::vector<AnimatorState> states_;
  std::vector<AnimatorTransition> transitions_;
  std::vector<int> any_state_;
  int default_state_ = 0;
  bool has_behaviours_ = false;
};

/// What the renderer needs to pose a model. `name` points into the controller: read it within
/// the frame.
struct AnimatorStateInfo {
  std::string_view name;
  int index = -1;  ///< state index in the controller; -1 without a controller or states
  /// Time in the state over its length: 0..1 for a non-looping state (1 = ended and held),
  /// cycles played for a looping one (2.25 = a quarter into the third cycle).
  float normalizedTime = 0;
  float length = 0;  ///< seconds
  bool loop = false;
  bool IsName(std::string_view n) const { return index >= 0 && name == n; }
};

class AnimationSystem;

class Animator : public Component {
 public:
  /// Multiplies the time every state advances by; a change counts from the moment it is made.
  float speed() const { return speed_; }
  void set_speed(float speed);
  /// When false, an animator switched on again after being switched off starts over: entry
  /// state, parameters at their defaults.
  bool keepAnimatorStateOnDisable = false;

  const std::shared_ptr<AnimatorController>& runtimeAnimatorController() const {
    return controller_;
  }
  /// Swapping controllers (skins) starts the new one at its entry state with default values.
  void set_runtimeAnimatorController(std::shared_ptr<AnimatorController> controller);

  // Parameters by name. An unknown name, or one of another type, warns once per controller
  // and name and changes nothing; getters then read false or 0.
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  void SetInteger(std::string_view name, int value);
  int GetInteger(std::string_view name) const;
  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name) const;

  /// Jumps to a state at `normalizedTime` (0..1 of its length); its behaviours are told in the
  /// next animation phase. Resumes a stopped animator. An unknown state warns once.
  void Play(std::string_view stateName, float normalizedTime = 0);
  /// Holds the current pose until Play() or until the animator is switched on again.
  void StopPlayback();
  bool stopped() const { return stopped_; }
  /// Back to the entry state with every parameter at its default.
  void Rebind();

  AnimatorStateInfo GetCurrentState() const;

  void OnEnable() override;
  void OnDisable() override;
  void ExpectMore(size_t count) override;

 private:
  friend class AnimationSystem;
  struct Value {
    float f = 0;
    int i = 0;
    bool b = false;
  };

  /// One frame, the animation clock going from `before` to `now` (seconds): tell a pending
  /// state entry, move time, fire at most one transition; then sleep if nothing is left to
  /// decide.
  void Advance(double before, double now);
  static Value DefaultValue(const AnimatorControllerParameter& p);
  void SetBool(std::string_view name, bool value, AnimatorControllerParameterType type);
  int Parameter(std::string_view name, AnimatorControllerParameterType type, const char* use) const;
  bool Holds(const AnimatorCondition& c) const;
  bool Fits(int transition, bool ended) const;
  int FindTransition(bool ended) const;
  void Fire(const AnimatorTransition& t, double now);
  void TellEnter();
  /// Warns once per controller, kind ('p'arameter or 's'tate) and name.
  void Warn(char kind, std::string_view name, std::string_view text) const;
  std::string_view ObjectName() const;

  /// Seconds into the current state at animation clock `clock`.
  float TimeAt(double clock) const;
  double Clock() const;
  /// Stops the state's clock, keeping its time; Resume starts it again from now.
  void Freeze();
  void Resume();
  void Changed();  // a value or the state changed: evaluate again in the next frame
  /// Leaves the walked list, asking to be woken when the current state ends if an exit
  /// transition is waiting for that.
  void Sleep();
  /// The animation clock at which the current state next ends, or a negative number when it
  /// never does or there is nothing to wake for; `awake` is set when it should stay evaluated.
  double NextEnd(bool& awake) const;

  std::shared_ptr<AnimatorController> controller_;
  // One per controller parameter, grown by lookups; pooled, as a creature's parts are.
  mutable std::vector<Value, ObjectHeapAllocator<Value>> values_;
  AnimationSystem* system_ = nullptr;  // while registered
  double base_clock_ = 0;              // the animation clock at which `time_` held, while running
  float time_ = 0;                     // seconds into the current state, speeds applied
  float speed_ = 1;
  int state_ = -1;
  uint32_t live_slot_ = 0;  // in the walked list, while awake
  uint32_t wake_ticket_ = 0;
  bool pending_enter_ = false;
  bool stopped_ = false;
  bool was_disabled_ = false;
  bool registered_ = false;  // switched on: the animation system knows it
  bool awake_ = false;       // in the walked list
  bool running_ = false;     // time passes in the current state
};

}  // namespace ht
