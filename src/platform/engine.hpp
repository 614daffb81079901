#pragma once
// The engine: one scene, its clock, routines, input and services, and the order of a frame.
// Game code reaches it through Engine::current() and the Unity-style helpers below.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"
#include "platform/dispatch_queue.hpp"
#include "platform/engine_local.hpp"
#include "platform/input.hpp"
#include "platform/kv_store.hpp"
#include "platform/random.hpp"
#include "platform/routine.hpp"
#include "platform/save_load.hpp"
#include "platform/step_timer.hpp"
#include "platform/template.hpp"
#include "platform/world.hpp"

namespace ht {

/// Engine services that hang off the frame (navigation, physics, animation, the front end's
/// drawing) register a callback for their place in it.
enum class Phase {
  NavigationStep,  ///< each physics step, after FixedUpdate: navigation agents move
  PhysicsStep,     ///< each physics step, after agents: bodies move, contacts are delivered
  Animation,       ///< each frame, after due routines resumed: animators advance
  Draw,            ///< each frame, after LateUpdate: the front end draws (before OnGUI)
  Count
};

/// Base of engine services (physics, navigation, audio, ...) that Engine::Service creates on
/// first use and removes after the scene's objects are gone.
class EngineService {
 public:
  virtual ~EngineService() = default;
};

struct EngineOptions {
  uint64_t seed = 1;
  /// The data folder: the key-value store, the save files and hordetown.log live here. Empty:
  /// both stores stay in memory and the log goes to stderr only (tests).
  std::filesystem::path data_folder;
  /// Built navigation meshes are kept in the data folder and read back on the next start-up.
  bool nav_mesh_cache = true;
  /// Seconds of wall time a headless frame stands for (RunFrames' default).
  double headless_frame = 1.0 / 60.0;
  /// Threads of the engine's worker pool, this one included; 0: what pays on this machine
  /// (WorkerPool::DefaultThreads). 1 runs everything on this thread.
  int threads = 0;
};

/// Told when each physics step begins and ends, on the engine's thread (benchmarks count what a
/// step does).
class StepObserver {
 public:
  virtual ~StepObserver() = default;
  virtual void StepBegan() {}
  virtual void StepEnded() {}
};

class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  /// The engine of this thread's game. Exactly one exists at a time.
  static Engine& current();
  static bool exists();

  /// One frame that took `real_seconds` of wall time, in the documented order:
  ///  1 input sampled; 2 owed physics steps (Start, FixedUpdate, agents, physics);
  ///  3 Start, Update, dispatch queue; 4 due routines, animators; 5 LateUpdate, draw, OnGUI;
  ///  6 end-of-frame routines, due removals, a requested scene load.
  void Frame(double real_seconds);
  /// Headless frames of options.headless_frame (or `seconds` each).
  void RunFrames(int frames, double seconds = 0);
  /// Headless frames until `seconds` of game time have passed.
  void RunFor(double seconds, double frame_seconds = 0);

  Clock& clock() { return clock_; }
  /// Wall time of every physics step run so far (Start, FixedUpdate, agents, physics).
  const StepTimer& step_times() const { return step_times_; }
  /// Null for none; the observer outlives its use.
  void set_step_observer(StepObserver* o) { step_observer_ = o; }
  World& world() { return world_; }
  RoutineScheduler& routines() { return routines_; }
  InputState& input() { return input_; }
  Resources& resources() { return resources_; }
  /// The game's one seeded generator (EngineOptions::seed).
  Random& random() { return random_; }
  /// Work handed to the main thread from any thread; drained once per frame after Update.
  DispatchQueue& dispatch() { return dispatch_; }
  /// The persistent key-value store (integers and strings).
  KeyValueStore& prefs() { return prefs_; }
  /// The save/load library (values and records under identifiers, one file each).
  SaveLoad& saves() { return saves_; }
  const EngineOptions& options() const { return options_; }

  void AddSystem(Phase phase, std::function<void()> fn);

  /// The engine's single T (derived from EngineService, constructible from Engine&), created
  /// on first use. Its constructor may AddSystem for its place in the frame.
  template <class T>
  T& Service();

  // Scenes: named builders, each belonging to a mode ("" for screens of no mode, such as the
  // title). Loading removes every object not marked to survive, then builds. Loading a scene of
  // another mode first ends the mode that ran (EndMode).
  void RegisterScene(std::string name, std::function<void()> build, std::string mode = "");
  /// Inside a frame the load happens at the end of it; outside, at once. Unknown names log an
  /// error and change nothing.
  void LoadScene(const std::string& name);
  /// Like LoadScene, but the running mode ends first even when `name` belongs to it: the mode
  /// starts over (a round left for the arena's menu gets a fresh arena).
  void RestartMode(const std::string& name);
  /// Runs `fn`; a scene load it asks for waits until it returns (and, inside a frame, for the
  /// frame's end), so the callback that asked is never removed under its own feet.
  void WithLoadsDeferred(const std::function<void()>& fn);
  bool HasScene(std::string_view name) const { return scenes_.find(name) != scenes_.end(); }
  const std::string& active_scene() const { return active_scene_; }
  const std::string& active_mode() const { return active_mode_; }
  /// Runs inside every scene build, after the scene's builder: what the builder made has not
  /// woken yet, so objects made here wake with the scene and handlers subscribed here to its
  /// class-wide events run before the scene's own.
  void AddSceneHook(std::function<void(const std::string& scene)> fn);
  /// Ends what the running mode kept alive, in this order: its surviving objects are removed
  /// (newest first, with OnDisable and OnDestroy), work queued for the main thread and pending
  /// removals are dropped, every class-wide value (singletons, class-wide events) is reset, and
  /// the time scale returns to 1. References to anything removed read as gone.
  void EndMode();

  /// The game asked to close (a Quit control); the front end reads this after each frame.
  void RequestQuit() { quit_requested_ = true; }
  bool quit_requested() const { return quit_requested_; }

  /// The picture's size in pixels; the front end sets it, headless runs keep the canvas's
  /// reference resolution.
  int screen_width() const { return screen_width_; }
  int screen_height() const { return screen_height_; }
  void SetScreenSize(int w, int h);

  /// This engine's class-wide values (see EngineLocal).
  EngineLocals& locals() { return locals_; }

  bool in_frame() const { return in_frame_; }

 private:
  void OpenStores();
  void RunPhase(Phase p);
  void DoLoadScene(const std::string& name, bool restart = false);
  void RunPendingLoad();

  // First in, last out: every object of this engine holds a slot here, and class-wide values
  // may hold handles and subscriptions until the very end.
  RefRegistry refs_;
  EngineLocals locals_;
  EngineOptions options_;
  Clock clock_;
  StepTimer step_times_;
  StepObserver* step_observer_ = nullptr;
  RoutineScheduler routines_;  // before world_: removing objects stops their routines
  World world_;
  InputState input_;
  Resources resources_;
  Random random_;
  DispatchQueue dispatch_;
  KeyValueStore prefs_;
  SaveLoad saves_;
  bool log_file_attached_ = false;
  std::vector<std::function<void()>> systems_[static_cast<int>(Phase::Count)];
  struct SceneEntry {
    std::function<void()> build;
    std::string mode;
  };
  std::map<std::string, SceneEntry, std::less<>> scenes_;
  std::vector<std::function<void(const std::string&)>> scene_hooks_;
  std::string active_scene_;
  std::string active_mode_;
  bool quit_requested_ = false;
  int screen_width_ = 1280;
  int screen_height_ = 720;
  std::string pending_scene_;
  bool pending_restart_ = false;
  bool in_frame_ = false;
  int defer_loads_ = 0;
  // Created on demand, removed in reverse order after the scene.
  std::vector<std::pair<const void*, std::unique_ptr<EngineService>>> services_;

  template <class T>
  static inline const char service_key_ = 0;
  static inline Engine* current_ = nullptr;
};

template <class T>
T& Engine::Service() {
  static_assert(std::is_base_of_v<EngineService, T>);
  const void* key = &service_key_<T>;
  for (auto& [k, s] : services_)
    if (k == key) return static_cast<T&>(*s);
  auto owned = std::make_unique<T>(*this);
  T& ref = *owned;
  services_.emplace_back(key, std::move(owned));
  return ref;
}

// Unity-style helpers over the current engine.

/// Removes an object (with its children) at the end of this frame, or `delay` seconds later.
void Destroy(GameObject* o, float delay = 0);
void Destroy(Component* c, float delay = 0);
void DontDestroyOnLoad(GameObject* o);
/// Makes room for `copies` more objects like `sample` (see World::ExpectCopies).
void ExpectCopies(GameObject& sample, size_t copies);

namespace Time {
/// Game seconds since start; inside a physics step, the step's time.
float time();
/// Length of this frame in game seconds, or of the physics step inside one.
float deltaTime();
inline constexpr float fixedDeltaTime = static_cast<float>(Clock::kFixedStep);
float timeScale();
void SetTimeScale(float scale);
float unscaledDeltaTime();
int64_t frameCount();
}  // namespace Time

/// The current engine's seeded generator.
Random& Rng();

/// The key-value store of the current engine.
namespace PlayerPrefs {
int GetInt(const std::string& key, int def = 0);
void SetInt(const std::string& key, int value);
std::string GetString(const std::string& key, const std::string& def = "");
void SetString(const std::string& key, const std::string& value);
bool HasKey(const std::string& key);
void DeleteAll();
}  // namespace PlayerPrefs

/// The save/load library of the current engine.
namespace SaveGame {
inline bool Exists(const std::string& id) { return Engine::current().saves().Exists(id); }
template <Saveable T>
bool Save(const std::string& id, const T& value) {
  return Engine::current().saves().Save(id, value);
}
template <SaveScalar T>
T Load(const std::string& id) {
  return Engine::current().saves().Load<T>(id);
}
template <SaveRecord R>
std::optional<R> LoadRecord(const std::string& id) {
  return Engine::current().saves().LoadRecord<R>(id);
}
}  // namespace SaveGame

namespace SceneManager {
void LoadScene(const std::string& name);
}

namespace Input {
bool GetKey(Key k);
bool GetKeyDown(Key k);
bool GetKeyUp(Key k);
/// The game's window lost the focus this frame.
bool FocusLost();
}  // namespace Input

}  // namespace ht
