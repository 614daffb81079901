/*
 * Builds graphs of timed states and runs them for each animator. An AnimatorController refers to
 * its parameters, states and transitions by index, and an Animator keeps its own values, state and
 * time against those indexes. Setters store a value and call Changed, which puts the animator in
 * the walked list. Advance then tells a pending entry, works out whether the state ended, fires at
 * most one transition and calls Sleep, where NextEnd decides between staying in the walk, a timed
 * wake-up and waiting for the next change.
 */
#include "platform/animation/animator.hpp"

#include <cmath>
#include <cstddef>

#include "platform/animation/animation_system.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"

namespace ht {

namespace {

using Type = AnimatorControllerParameterType;
using Mode = AnimatorConditionMode;

const char* TypeName(Type t) {
  switch (t) {
    case Type::Float:
      return "float";
    case Type::Int:
      return "integer";
    case Type::Bool:
      return "bool";
    case Type::Trigger:
      return "trigger";
  }
  return "?";
}

// A trigger can be tested for being set but not for being unset, and equality is left to integers;
// Greater and Less take both number types.
bool ModeFits(Mode mode, Type type) {
  switch (mode) {
    case Mode::If:
      return type == Type::Bool || type == Type::Trigger;
    case Mode::IfNot:
      return type == Type::Bool;
    case Mode::Equals:
    case Mode::NotEqual:
      return type == Type::Int;
    case Mode::Greater:
    case Mode::Less:
      return type == Type::Int || type == Type::Float;
  }
  return false;
}

}  // namespace

Animator::Value Animator::DefaultValue(const AnimatorControllerParameter& p) {
  Value v;
  v.f = p.defaultFloat;
  v.i = p.defaultInt;
  v.b = p.type == Type::Bool && p.defaultBool;  // triggers start unset
  return v;
}

// --- controller -----------------------------------------------------------------------------

AnimatorTransition& AnimatorController::TransitionBuilder::transition() const {
  // Looked up by index on each call, because adding another transition can move the vector's
  // elements and leave a stored reference dangling.
  return controller_->transitions_[index_];
}

AnimatorController::TransitionBuilder& AnimatorController::TransitionBuilder::When(
    std::string_view parameter) {
  return When(parameter, Mode::If, 0);
}

AnimatorController::TransitionBuilder& AnimatorController::TransitionBuilder::WhenNot(
    std::string_view parameter) {
  return When(parameter, Mode::IfNot, 0);
}

AnimatorController::TransitionBuilder& AnimatorController::TransitionBuilder::When(
    std::string_view parameter, AnimatorConditionMode mode, float threshold) {
  AnimatorCondition c{controller_->FindParameter(parameter), mode, threshold};
  if (c.parameter < 0) {
    Log::Error("Animator controller \"{}\": a transition tests the undeclared parameter \"{}\"",
               controller_->name_, parameter);
  } else if (!ModeFits(mode, controller_->parameters_[static_cast<size_t>(c.parameter)].type)) {
    Log::Error("Animator controller \"{}\": the {} parameter \"{}\" cannot be tested that way",
               controller_->name_,
               TypeName(controller_->parameters_[static_cast<size_t>(c.parameter)].type),
               parameter);
    c.parameter = -1;
  }
  // A faulty condition is added too, with parameter -1. Leaving it out would let the transition
  // fire on its remaining conditions, or on none.
  transition().conditions.push_back(c);
  return *this;
}

AnimatorController::TransitionBuilder& AnimatorController::TransitionBuilder::OnExit() {
  transition().onExit = true;
  return *this;
}

AnimatorController::TransitionBuilder&
AnimatorController::TransitionBuilder::CanTransitionToSelf() {
  transition().canTransitionToSelf = true;
  return *this;
}

int AnimatorController::AddParameter(AnimatorControllerParameter parameter) {
  if (const int found = FindParameter(parameter.name); found >= 0) {
    Log::Error("Animator controller \"{}\": parameter \"{}\" is declared twice", name_,
               parameter.name);
    // The caller still gets a usable index, but the first declaration's type and default stand.
    return found;
  }
  parameters_.push_back(std::move(parameter));
  return static_cast<int>(parameters_.size()) - 1;
}

int AnimatorController::AddTrigger(std::string name) {
  return AddParameter({std::move(name), Type::Trigger});
}

int AnimatorController::AddBool(std::string name, bool defaultValue) {
  AnimatorControllerParameter p{std::move(name), Type::Bool};
  p.defaultBool = defaultValue;
  return AddParameter(std::move(p));
}

int AnimatorController::AddInteger(std::string name, int defaultValue) {
  AnimatorControllerParameter p{std::move(name), Type::Int};
  p.defaultInt = defaultValue;
  return AddParameter(std::move(p));
}

int AnimatorController::AddFloat(std::string name, float defaultValue) {
  AnimatorControllerParameter p{std::move(name), Type::Float};
  p.defaultFloat = defaultValue;
  return AddParameter(std::move(p));
}

int AnimatorController::AddState(std::string name, float length, bool loop) {
  AnimatorState s;
  s.name = std::move(name);
  // A negative length becomes 0, which Advance treats as ended in every frame.
  s.length = length < 0 ? 0 : length;
  s.loop = loop;
  states_.push_back(std::move(s));
  return static_cast<int>(states_.size()) - 1;
}

bool AnimatorController::ValidState(int state, std::string_view what) const {
  if (state >= 0 && static_cast<size_t>(state) < states_.size()) return true;
  Log::Error("Animator controller \"{}\": {} names state {}, which does not exist", name_, what,
             state);
  return false;
}

void AnimatorController::SetDefaultState(int state) {
  if (ValidState(state, "the entry state")) default_state_ = state;
}

void AnimatorController::AddBehaviour(int state, std::shared_ptr<StateMachineBehaviour> behaviour) {
  // A null behaviour is dropped without a message. The flag set below keeps animators of this
  // controller in the walk every frame, even in states that have no behaviour.
  if (ValidState(state, "a behaviour") && behaviour) {
    states_[static_cast<size_t>(state)].behaviours.push_back(std::move(behaviour));
    has_behaviours_ = true;
  }
}

AnimatorController::TransitionBuilder AnimatorController::NewTransition(int from, int to,
                                                                        bool on_exit) {
  AnimatorTransition t;
  t.from = from;
  t.to = to;
  t.onExit = on_exit;
  // The target is checked first, then the source. kAnyState is -1, which ValidState would reject,
  // so it is let through separately.
  const bool valid = ValidState(to, "a transition") &&
                     (from == AnimatorTransition::kAnyState || ValidState(from, "a transition"));
  // An invalid transition is kept (the builder needs a target) but listed nowhere.
  transitions_.push_back(std::move(t));
  const size_t index = transitions_.size() - 1;
  if (valid) {
    if (from == AnimatorTransition::kAnyState) {
      any_state_.push_back(static_cast<int>(index));
    } else {
      states_[static_cast<size_t>(from)].transitions.push_back(static_cast<int>(index));
    }
  }
  return TransitionBuilder(*this, index);
}

AnimatorController::TransitionBuilder AnimatorController::AddTransition(int from, int to) {
  return NewTransition(from, to, false);
}

AnimatorController::TransitionBuilder AnimatorController::AddAnyStateTransition(int to) {
  return NewTransition(AnimatorTransition::kAnyState, to, false);
}

AnimatorController::TransitionBuilder AnimatorController::AddExitTransition(int from, int to) {
  return NewTransition(from, to, true);
}

// State names are not checked for duplicates when added; the first match wins here.
int AnimatorController::FindState(std::string_view name) const {
  for (size_t i = 0; i < states_.size(); ++i)
    if (states_[i].name == name) return static_cast<int>(i);
  return -1;
}

int AnimatorController::FindParameter(std::string_view name) const {
  for (size_t i = 0; i < parameters_.size(); ++i)
    if (parameters_[i].name == name) return static_cast<int>(i);
  return -1;
}

// --- animator -------------------------------------------------------------------------------

namespace {
// A state's end is found from the clock in double precision while the time read is a float:
// a wake-up comes this much early and the frame that really ends the state decides.
constexpr double kWakeEarly = 1e-4;  // seconds
}  // namespace

double Animator::Clock() const { return system_ ? system_->clock() : 0.0; }

float Animator::TimeAt(double clock) const {
  if (!running_ || state_ < 0) return time_;
  const double rate = static_cast<double>(speed_) *
                      static_cast<double>(controller_->states()[static_cast<size_t>(state_)].speed);
  const double elapsed = std::fmax(0.0, clock - base_clock_);
  return static_cast<float>(std::fmax(0.0, static_cast<double>(time_) + elapsed * rate));
}

void Animator::Freeze() {
  if (!running_) return;
  // TimeAt only counts elapsed time while running_ is set, so the flag is cleared after the
  // reading.
  time_ = TimeAt(Clock());
  running_ = false;
}

void Animator::Resume() {
  // A pending entry is left out because Advance starts its clock once the behaviours are told; a
  // stopped animator waits for Play or the next switch-on.
  if (running_ || !registered_ || !controller_ || state_ < 0 || pending_enter_ || stopped_) return;
  base_clock_ = Clock();
  running_ = true;
}

void Animator::Changed() {
  ++wake_ticket_;  // a timed wake-up asked for earlier no longer holds
  // While switched off only the ticket moves on; OnEnable calls Changed again and that puts the
  // animator in the walk.
  if (!registered_ || awake_) return;
  awake_ = true;
  system_->Add(*this);
}

void Animator::set_speed(float speed) {
  if (speed == speed_) return;
  // The time so far is stored at the old speed before the new one applies. After 1 s at speed 1, a
  // change to 2 keeps that 1 s, and the next half second adds another 1 s.
  Freeze();
  speed_ = speed;
  Resume();
  Changed();
}

void Animator::set_runtimeAnimatorController(std::shared_ptr<AnimatorController> controller) {
  // Giving the same controller again does not restart the animator.
  if (controller == controller_) return;
  controller_ = std::move(controller);
  Rebind();
}

// The entry is only marked as pending, so no behaviour runs inside this call; the next Advance
// tells it. With a controller that has no states yet, state_ stays -1 and Advance picks the entry
// state once there is one.
void Animator::Rebind() {
  values_.clear();
  state_ = -1;
  time_ = 0;
  running_ = false;
  pending_enter_ = false;
  stopped_ = false;
  if (controller_) {
    for (const AnimatorControllerParameter& p : controller_->parameters())
      values_.push_back(DefaultValue(p));
    if (!controller_->states().empty()) {
      state_ = controller_->defaultState();
      pending_enter_ = true;
    }
  }
  Changed();
}

std::string_view Animator::ObjectName() const { return gameObject().name(); }

void Animator::Warn(char kind, std::string_view name, std::string_view text) const {
  // The key holds the controller's name but not the object's, so a hundred objects sharing a
  // controller log a fault once. Without an engine there is no record of keys and each call logs.
  const std::string full = fmt::format(
      "{}|{}|{}", controller_ ? controller_->name() : std::string("(none)"), kind, name);
  if (Engine::exists() && !AnimationSystem::Get().FirstTime(full)) return;
  Log::Warning(text);
}

// The gate for all setters and getters. An index it returns is of the asked type and has an entry
// in values_, so callers use it unchecked. Growing values_ is why that vector is mutable: a getter
// may be the first to look a parameter up.
int Animator::Parameter(std::string_view name, AnimatorControllerParameterType type,
                        const char* use) const {
  if (!controller_) {
    Warn('p', name,
         fmt::format("Animator on \"{}\" has no controller; {} \"{}\" ignored", ObjectName(), use,
                     name));
    return -1;
  }
  const int i = controller_->FindParameter(name);
  if (i < 0) {
    Warn('p', name,
         fmt::format("Animator controller \"{}\" has no parameter \"{}\" ({} on \"{}\")",
                     controller_->name(), name, use, ObjectName()));
    return -1;
  }
  const Type actual = controller_->parameters()[static_cast<size_t>(i)].type;
  if (actual != type) {
    Warn('p', name,
         fmt::format("Animator controller \"{}\": parameter \"{}\" is a {}, not a {}",
                     controller_->name(), name, TypeName(actual), TypeName(type)));
    return -1;
  }
  // Parameters declared after this animator took the controller start at their defaults.
  while (values_.size() <= static_cast<size_t>(i))
    values_.push_back(DefaultValue(controller_->parameters()[values_.size()]));
  return i;
}

void Animator::SetTrigger(std::string_view name) { SetBool(name, true, Type::Trigger); }

void Animator::ResetTrigger(std::string_view name) { SetBool(name, false, Type::Trigger); }

void Animator::SetBool(std::string_view name, bool value) { SetBool(name, value, Type::Bool); }

void Animator::SetBool(std::string_view name, bool value, AnimatorControllerParameterType type) {
  const char* use = type == Type::Bool ? "SetBool" : value ? "SetTrigger" : "ResetTrigger";
  if (const int i = Parameter(name, type, use); i >= 0) {
    bool& b = values_[static_cast<size_t>(i)].b;
    // Setting the same value again leaves a sleeping animator asleep. A trigger set twice before a
    // transition consumes it therefore counts once.
    if (b == value) return;
    b = value;
    Changed();
  }
}

bool Animator::GetBool(std::string_view name) const {
  // A trigger counts as another type here: it warns and reads false even while set.
  const int i = Parameter(name, Type::Bool, "GetBool");
  return i >= 0 && values_[static_cast<size_t>(i)].b;
}

void Animator::SetInteger(std::string_view name, int value) {
  if (const int i = Parameter(name, Type::Int, "SetInteger"); i >= 0) {
    int& v = values_[static_cast<size_t>(i)].i;
    if (v == value) return;
    v = value;
    Changed();
  }
}

int Animator::GetInteger(std::string_view name) const {
  const int i = Parameter(name, Type::Int, "GetInteger");
  return i >= 0 ? values_[static_cast<size_t>(i)].i : 0;
}

void Animator::SetFloat(std::string_view name, float value) {
  if (const int i = Parameter(name, Type::Float, "SetFloat"); i >= 0) {
    float& v = values_[static_cast<size_t>(i)].f;
    if (v == value) return;
    v = value;
    Changed();
  }
}

float Animator::GetFloat(std::string_view name) const {
  const int i = Parameter(name, Type::Float, "GetFloat");
  return i >= 0 ? values_[static_cast<size_t>(i)].f : 0.0f;
}

void Animator::Play(std::string_view stateName, float normalizedTime) {
  const int s = controller_ ? controller_->FindState(stateName) : -1;
  if (s < 0) {
    Warn('s', stateName,
         fmt::format("Animator on \"{}\": no state \"{}\" to play", ObjectName(), stateName));
    return;
  }
  state_ = s;
  // Converts to seconds: 0.5 of a 0.6 s state is 0.3. Values above 1 are not capped, so a
  // non-looping state can begin already ended.
  time_ = std::fmax(0.0f, normalizedTime) * controller_->states()[static_cast<size_t>(s)].length;
  running_ = false;  // the clock starts in the frame that tells the entry
  pending_enter_ = true;
  stopped_ = false;
  Changed();
}

void Animator::StopPlayback() {
  Freeze();
  // No call to Changed is needed: if the animator is still in the walk, its next Advance sees the
  // flag and goes to sleep.
  stopped_ = true;
}

AnimatorStateInfo Animator::GetCurrentState() const {
  AnimatorStateInfo info;
  if (!controller_ || state_ < 0) return info;
  const AnimatorState& s = controller_->states()[static_cast<size_t>(state_)];
  info.name = s.name;
  info.index = state_;
  info.length = s.length;
  info.loop = s.loop;
  if (s.length <= 0) {
    // Reads as ended, and keeps a zero length out of the division below.
    info.normalizedTime = 1;
  } else {
    info.normalizedTime = TimeAt(Clock()) / s.length;
    // The clock keeps running after a non-looping state ends, so the ratio is capped to hold the
    // last pose.
    if (!s.loop && info.normalizedTime > 1) info.normalizedTime = 1;
  }
  return info;
}

void Animator::ExpectMore(size_t count) { AnimationSystem::Get().animators_.Reserve(count); }

void Animator::OnEnable() {
  if (!registered_) {
    system_ = &AnimationSystem::Get();
    registered_ = true;
    ++system_->live_animators_;
  }
  // On the first switch-on, values set and states played beforehand are kept. On later ones they
  // survive only with keepAnimatorStateOnDisable; otherwise Rebind discards them, including
  // changes made while switched off.
  if (was_disabled_) {
    if (keepAnimatorStateOnDisable) {
      stopped_ = false;
    } else {
      Rebind();
    }
  }
  // Takes a fresh base from the clock, so time spent switched off does not count in a kept state.
  Resume();
  Changed();
}

void Animator::OnDisable() {
  was_disabled_ = true;
  if (!registered_) return;
  Freeze();
  // A wake-up already in the heap is not taken out; the new ticket makes it void.
  ++wake_ticket_;
  if (awake_) system_->Remove(*this);
  awake_ = false;
  --system_->live_animators_;
  registered_ = false;
}

bool Animator::Holds(const AnimatorCondition& c) const {
  // The index can lie past values_ when a parameter was declared after the last Rebind and has not
  // been looked up yet.
  if (c.parameter < 0 || static_cast<size_t>(c.parameter) >= values_.size()) return false;
  const Value& v = values_[static_cast<size_t>(c.parameter)];
  const bool is_int = controller_->parameters()[static_cast<size_t>(c.parameter)].type == Type::Int;
  const float value = is_int ? static_cast<float>(v.i) : v.f;
  switch (c.mode) {
    case Mode::If:
      return v.b;
    case Mode::IfNot:
      return !v.b;
    case Mode::Equals:
      // The threshold is a float, so it is rounded to the nearest integer first: 2.6 compares as
      // 3.
      return v.i == static_cast<int>(std::lround(c.threshold));
    case Mode::NotEqual:
      return v.i != static_cast<int>(std::lround(c.threshold));
    case Mode::Greater:
      return value > c.threshold;
    case Mode::Less:
      return value < c.threshold;
  }
  return false;
}

// The caller supplies `ended`, so the same test answers what can fire now and, from NextEnd, what
// could fire once the state ends.
bool Animator::Fits(int index, bool ended) const {
  const AnimatorTransition& t = controller_->transitions()[static_cast<size_t>(index)];
  if (t.onExit && !ended) return false;
  // Without this, an any-state transition on a bool that stays true would restart its target every
  // frame. An ordinary transition from a state to itself is not held back.
  if (t.from == AnimatorTransition::kAnyState && t.to == state_ && !t.canTransitionToSelf)
    return false;
  for (const AnimatorCondition& cond : t.conditions)
    if (!Holds(cond)) return false;
  return true;
}

// Needs a controller and a valid state_; both callers make sure of them first.
int Animator::FindTransition(bool ended) const {
  const AnimatorController& c = *controller_;
  for (int index : c.anyStateTransitions())
    if (Fits(index, ended)) return index;
  for (int index : c.states()[static_cast<size_t>(state_)].transitions)
    if (Fits(index, ended)) return index;
  return -1;
}

void Animator::Fire(const AnimatorTransition& t, double now) {
  // Only triggers this transition tests are cleared; others stay set for a later one. It happens
  // before the behaviours are told, so a trigger set again from OnStateEnter is kept.
  for (const AnimatorCondition& cond : t.conditions)
    if (cond.parameter >= 0 &&
        controller_->parameters()[static_cast<size_t>(cond.parameter)].type == Type::Trigger)
      values_[static_cast<size_t>(cond.parameter)].b = false;
  state_ = t.to;
  time_ = 0;
  // The new state starts at the frame's clock, not at the exact end of the old one: ending 0.01 s
  // before `now` still begins at 0.
  base_clock_ = now;
  running_ = true;
  TellEnter();
}

void Animator::TellEnter() {
  // Cleared before the calls, because a behaviour that calls Play sets it again and that entry
  // must wait for the next frame.
  pending_enter_ = false;
  // A behaviour may swap the controller; the state it runs from must outlive the call.
  const std::shared_ptr<AnimatorController> keep = controller_;
  for (const auto& b : keep->states()[static_cast<size_t>(state_)].behaviours) {
    b->OnStateEnter(*this);
    // The remaining behaviours belong to a controller no longer in use, so they are not told.
    if (controller_ != keep) return;
  }
}

// Gives one of three answers: stay in the walk (`awake` true), sleep until a change (negative), or
// sleep until the returned clock time.
double Animator::NextEnd(bool& awake) const {
  // Behaviours are told in the order animators were switched on: those stay in the walk.
  awake = controller_ && controller_->hasBehaviours();
  if (awake || !controller_ || stopped_) return -1;
  if (state_ < 0 || pending_enter_) {
    awake = true;  // no states yet (they may still be added), or an entry to tell
    return -1;
  }
  // A transition that waits for nothing but its conditions fires in the next frame.
  if (FindTransition(false) >= 0) {
    awake = true;
    return -1;
  }
  // Otherwise only the end of the state can change it, and only through an exit transition
  // whose conditions hold now (they cannot change without waking the animator).
  const AnimatorController& c = *controller_;
  // Asks whether a transition would fire if the state ended now. If none would, its end changes
  // nothing and no wake-up is needed.
  bool waits = false;
  for (int index : c.anyStateTransitions()) waits = waits || Fits(index, true);
  for (int index : c.states()[static_cast<size_t>(state_)].transitions)
    waits = waits || Fits(index, true);
  if (!waits) return -1;
  const AnimatorState& s = c.states()[static_cast<size_t>(state_)];
  const double clock = Clock();
  const float t = TimeAt(clock);
  if (s.length <= 0 || (!s.loop && t >= s.length)) {
    awake = true;  // ends in every frame
    return -1;
  }
  const double rate = static_cast<double>(speed_) * static_cast<double>(s.speed);
  if (!running_ || rate <= 0) return -1;  // time stands or runs back: it never ends
  const double length = s.length;
  // For a loop this is the next cycle end. With length 2, time_ 0, base_clock_ 10, rate 1 and
  // clock 14.5, t is 4.5, the end is (2 + 1) * 2 = 6 and the wake-up falls at 15.9999.
  const double end = s.loop ? (std::floor(t / length) + 1) * length : length;
  const double due = base_clock_ + (end - static_cast<double>(time_)) / rate - kWakeEarly;
  // Inside the early margin the animator stays in the walk until Advance sees the state end.
  if (due <= clock) {
    awake = true;
    return -1;
  }
  return due;
}

void Animator::Sleep() {
  bool awake = false;
  const double due = NextEnd(awake);
  if (awake) return;
  if (awake_) system_->Remove(*this);
  awake_ = false;
  // Must come before WakeAt, which records the current ticket; raising it afterwards would cancel
  // the wake-up just asked for.
  ++wake_ticket_;
  if (due >= 0) system_->WakeAt(*this, due);
}

void Animator::Advance(double before, double now) {
  if (!controller_ || stopped_) {
    Sleep();
    return;
  }
  if (state_ < 0) {
    // Returns without sleeping, so the animator looks again in the next frame.
    if (controller_->states().empty()) return;  // states added after the controller was given
    state_ = controller_->defaultState();
    pending_enter_ = true;
  }
  // Keeps the controller alive through this call: a behaviour may swap it, while the state and
  // transition references below still point into it.
  const std::shared_ptr<AnimatorController> keep = controller_;
  float from, to;
  if (pending_enter_) {
    const int entered = state_;
    TellEnter();
    // A behaviour stopped the animator, swapped its controller or jumped to another state.
    if (controller_ != keep || stopped_ || state_ != entered || pending_enter_) return;
    // A state entered in this frame starts its clock now, as one entered by a transition does.
    base_clock_ = now;
    running_ = true;
    // No time passes in the entry frame, so a loop cannot complete a cycle in it, yet a
    // non-looping state played at its end counts as ended.
    from = to = time_;
  } else {
    if (!running_) {  // switched on again mid-frame, keeping its state
      base_clock_ = before;
      running_ = true;
    }
    from = TimeAt(std::fmax(before, base_clock_));
    to = TimeAt(now);
  }

  const AnimatorState& s = keep->states()[static_cast<size_t>(state_)];
  bool ended;
  if (s.length <= 0) {
    ended = true;
  } else if (!s.loop) {
    ended = to >= s.length;
  } else {
    // Ends when a cycle boundary is crossed: with length 2, going from 1.9 to 2.1 takes the floor
    // from 0 to 1. Crossing several in one frame counts as one end.
    ended = std::floor(to / s.length) > std::floor(from / s.length);
  }

  if (const int t = FindTransition(ended); t >= 0)
    Fire(keep->transitions()[static_cast<size_t>(t)], now);
  // A behaviour told by Fire may have switched the animator off, and OnDisable has then already
  // taken it out of the list.
  if (registered_ && awake_) Sleep();
}

}  // namespace ht
