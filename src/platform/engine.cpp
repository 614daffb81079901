/*
 * Drives one running game: opens its stores, runs each frame in a fixed order, switches scenes and
 * modes, and tears everything down. One process-wide pointer, set by the constructor and cleared
 * last by the destructor, is what the free helpers at the end go through, so they need a live
 * engine. Scene loads asked for during a frame, or under WithLoadsDeferred, are parked in one
 * pending slot and carried out when no callback of the old scene is still running. Loading a scene
 * of another mode first ends the old mode, which resets the class-wide values in place.
 */
#include "platform/engine.hpp"

#include <cassert>
#include <chrono>
#include <cstdlib>

#include "platform/data_folder.hpp"
#include "platform/log.hpp"
#include "platform/worker_pool.hpp"

namespace ht {

namespace {
uint64_t NextEngineSerial() {
  static uint64_t last = 0;  // main thread only
  // Incremented before it is returned, so the first engine gets 1. EngineLocal caches start at
  // serial 0 and therefore miss on their first read, and a later engine never matches a cache
  // filled under an earlier one.
  return ++last;
}
}  // namespace

Engine::Engine(EngineOptions options)
    : locals_(NextEngineSerial()),
      options_(options),
      world_(routines_, clock_),
      random_(options.seed) {
  if (current_) {
    Log::Error("A second engine was created while one is running");
    std::abort();
  }
  current_ = this;
  OpenStores();
}

// Each way out leaves both stores set up. The log file is attached only on the two paths that go
// on to write in the folder.
void Engine::OpenStores() {
  const auto& folder = options_.data_folder;
  if (folder.empty() || !EnsureFolder(folder)) {
    prefs_.OpenInMemory();
    saves_.SetFolder({});
    return;
  }
  std::string detail;
  switch (ClaimDataFolder(folder, detail)) {
    case FolderClaim::kInUse:
      // The other copy would overwrite whatever this one wrote, or the other way round.
      Log::Error(
          "the data folder '{}' is in use by another copy of the game; this one keeps its "
          "progress in memory for this session only",
          folder.string());
      prefs_.OpenInMemory();
      saves_.SetFolder({});
      return;
    case FolderClaim::kReadOnly:
      // One line for the folder; the stores read what is there and say nothing more about it.
      Log::Error(
          "the data folder '{}' cannot be written ({}); your progress is loaded, but changes "
          "last only for this session",
          folder.string(), detail);
      prefs_.Open(folder / "prefs.sqlite3", /*read_only_reported=*/true);
      saves_.SetFolder(folder, /*read_only_reported=*/true);
      return;
    case FolderClaim::kNoLock:
      Log::Warning(
          "the data folder '{}' cannot be locked ({}); another copy of the game started on it "
          "could overwrite this one's progress",
          folder.string(), detail);
      // Leaves the switch just as kOurs does: without a lock the stores are still opened for
      // writing.
      break;
    case FolderClaim::kOurs:
      break;
  }
  // The log file is attached before the stores open, so lines logged while opening them can reach
  // it.
  std::string why;
  log_file_attached_ = Log::AttachFile(folder / "hordetown.log", &why);
  if (!log_file_attached_)
    Log::Warning("the log file '{}' is not used ({}); logging to stderr only",
                 (folder / "hordetown.log").string(), why);
  prefs_.Open(folder / "prefs.sqlite3");
  saves_.SetFolder(folder);
}

Engine::~Engine() {
  // Objects go first, while current_, the class-wide values, the services and the prefs are still
  // there for their teardown callbacks. Services are then popped from the back, so one created
  // later goes before those it may have been built on.
  world_.DestroyAll();
  locals_.ResetAll();
  while (!services_.empty()) services_.pop_back();
  prefs_.Close();
  if (log_file_attached_) Log::DetachFile();
  current_ = nullptr;
}

EngineLocals& EngineLocals::current() { return Engine::current().locals(); }

EngineLocalSlot& EngineLocals::Find(const void* key, std::unique_ptr<EngineLocalSlot> (*make)()) {
  for (auto& [k, slot] : slots_)
    if (k == key) return *slot;
  // The slot sits behind a unique_ptr, so growing the table moves the pointer and not the value.
  // EngineLocal depends on that, because it keeps the value's address.
  slots_.emplace_back(key, make());
  return *slots_.back().second;
}

// Slots are reset but never erased; erasing one would leave the addresses cached by EngineLocal
// dangling under an unchanged serial.
void EngineLocals::ResetAll() {
  for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) it->second->Reset();
}

// Clamped to at least one pixel each way: 0 by 720 is stored as 1 by 720, so neither size can be a
// zero divisor.
void Engine::SetScreenSize(int w, int h) {
  screen_width_ = w < 1 ? 1 : w;
  screen_height_ = h < 1 ? 1 : h;
}

Engine& Engine::current() {
  assert(current_ && "no engine is running");
  return *current_;
}

bool Engine::exists() { return current_ != nullptr; }

void Engine::AddSystem(Phase phase, std::function<void()> fn) {
  systems_[static_cast<int>(phase)].push_back(std::move(fn));
}

void Engine::RunPhase(Phase p) {
  // By index: a service created inside a phase adds its own callbacks to these lists.
  auto& list = systems_[static_cast<int>(p)];
  for (size_t i = 0; i < list.size(); ++i) list[i]();
}

void Engine::Frame(double real_seconds) {
  in_frame_ = true;
  // 1. Input: keys that went down since the last frame count for this one.
  input_.Sample();
  clock_.BeginFrame(real_seconds);

  // 2. The physics steps the scaled clock owes.
  while (clock_.StepOwed()) {
    if (step_observer_) step_observer_->StepBegan();
    // The clock starts after StepBegan and is read before StepEnded, so the observer's own work is
    // not counted in the step time.
    const auto began = std::chrono::steady_clock::now();
    world_.RunStarts();
    clock_.BeginStep();
    world_.WalkFixedUpdate(Service<WorkerPool>());
    RunPhase(Phase::NavigationStep);
    RunPhase(Phase::PhysicsStep);
    clock_.EndStep();
    step_times_.Record(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    if (step_observer_) step_observer_->StepEnded();
  }

  // 3. Update; the main-thread dispatch queue drains once per frame, here.
  world_.RunStarts();
  world_.Walk(HookList::Update, [](Component& c) { c.Update(); });
  dispatch_.Drain();

  // 4. Routines that are due, then animators.
  routines_.ResumeDue(clock_.now(), clock_.frame_count());
  RunPhase(Phase::Animation);

  // 5. LateUpdate, drawing, the immediate-mode GUI.
  world_.Walk(HookList::LateUpdate, [](Component& c) { c.LateUpdate(); });
  RunPhase(Phase::Draw);
  world_.Walk(HookList::OnGUI, [](Component& c) { c.OnGUI(); });

  // 6. End of frame: routines waiting for it, removals that are due, a requested scene load.
  routines_.ResumeEndOfFrame();
  world_.RunRemovals();
  // Cleared once the frame's last callbacks, removals included, have returned. A load any of them
  // asked for was parked and runs next.
  in_frame_ = false;
  RunPendingLoad();
}

void Engine::RunPendingLoad() {
  if (pending_scene_.empty()) return;
  std::string name;
  // The request is taken out before the load runs. Were it left in place, a builder that used
  // WithLoadsDeferred would find the same name pending and load the scene again from inside its
  // own build.
  name.swap(pending_scene_);
  const bool restart = pending_restart_;
  pending_restart_ = false;
  DoLoadScene(name, restart);
}

void Engine::RunFrames(int frames, double seconds) {
  const double dt = seconds > 0 ? seconds : options_.headless_frame;
  for (int i = 0; i < frames; ++i) Frame(dt);
}

void Engine::RunFor(double seconds, double frame_seconds) {
  const double dt = frame_seconds > 0 ? frame_seconds : options_.headless_frame;
  // The small slack absorbs rounding: frame times summed to a hair under the target would
  // otherwise cost one extra frame.
  const double end = clock_.now() + seconds - 1e-9;
  // A time scale of 0 would never get there; stop after the same number of frames instead.
  const int64_t max_frames = static_cast<int64_t>(seconds / dt) + 2;
  // The frame limit counts only while the time scale is not above 0. For 2 seconds at 0.25 a frame
  // it is 8 + 2 = 10 frames, including those run before the scale dropped.
  for (int64_t i = 0; clock_.now() < end && (clock_.time_scale() > 0 || i < max_frames); ++i)
    Frame(dt);
}

void Engine::RegisterScene(std::string name, std::function<void()> build, std::string mode) {
  // Registering a name again replaces both its builder and its mode.
  scenes_.insert_or_assign(std::move(name), SceneEntry{std::move(build), std::move(mode)});
}

void Engine::LoadScene(const std::string& name) {
  if (!scenes_.count(name)) {
    Log::Error("LoadScene: no scene named \"{}\"", name);
    return;
  }
  if (in_frame_ || defer_loads_ > 0) {
    // There is one pending slot and the last request wins: RestartMode("a") followed by
    // LoadScene("b") in the same frame loads only b, without a forced restart.
    pending_scene_ = name;
    pending_restart_ = false;
  } else {
    DoLoadScene(name);
  }
}

void Engine::RestartMode(const std::string& name) {
  if (!scenes_.count(name)) return LoadScene(name);  // which says so
  if (in_frame_ || defer_loads_ > 0) {
    pending_scene_ = name;
    pending_restart_ = true;
  } else {
    DoLoadScene(name, true);
  }
}

void Engine::WithLoadsDeferred(const std::function<void()>& fn) {
  ++defer_loads_;
  fn();
  --defer_loads_;
  // Calls may nest, and only the outermost one starts the load. Inside a frame it is left to the
  // end of Frame.
  if (defer_loads_ == 0 && !in_frame_) RunPendingLoad();
}

void Engine::DoLoadScene(const std::string& name, bool restart) {
  auto it = scenes_.find(name);
  if (it == scenes_.end()) return;
  // Going from mode "arena" to a scene of mode "" ends the arena, while another arena scene keeps
  // its survivors unless a restart was asked for. With no active mode there is nothing to end,
  // even on a restart.
  if (!active_mode_.empty() && (restart || it->second.mode != active_mode_)) EndMode();
  world_.ClearForSceneLoad();
  // Set after the old objects are cleared and before the build, so teardown still sees the old
  // scene name and the builder sees the new one.
  active_scene_ = name;
  active_mode_ = it->second.mode;
  world_.BeginBuild();
  it->second.build();
  for (auto& hook : scene_hooks_) hook(name);
  world_.EndBuild();
}

void Engine::AddSceneHook(std::function<void(const std::string& scene)> fn) {
  scene_hooks_.push_back(std::move(fn));
}

void Engine::EndMode() {
  // Survivors go before the reset so that their OnDestroy still finds the class-wide values, and
  // before the queue is cleared so that work they enqueue on the way out is dropped too.
  world_.DestroySurvivors();
  dispatch_.Clear();
  locals_.ResetAll();
  // A mode left while paused at scale 0 would otherwise hand a frozen clock to the next one.
  clock_.set_time_scale(1);
  active_mode_.clear();
}

// ---------------------------------------------------------------------------------------------

void Destroy(GameObject* o, float delay) { Engine::current().world().Destroy(o, delay); }
void Destroy(Component* c, float delay) { Engine::current().world().Destroy(c, delay); }
void DontDestroyOnLoad(GameObject* o) { Engine::current().world().DontDestroyOnLoad(o); }
void ExpectCopies(GameObject& sample, size_t copies) {
  Engine::current().world().ExpectCopies(sample, copies);
}

namespace Time {
// The clock counts in double and this narrows to float: from 65536 seconds on, neighbouring floats
// are 1/128 of a second apart.
float time() { return static_cast<float>(Engine::current().clock().now()); }
float deltaTime() { return static_cast<float>(Engine::current().clock().delta()); }
float timeScale() { return Engine::current().clock().time_scale(); }
void SetTimeScale(float scale) { Engine::current().clock().set_time_scale(scale); }
float unscaledDeltaTime() { return static_cast<float>(Engine::current().clock().unscaled_delta()); }
int64_t frameCount() { return Engine::current().clock().frame_count(); }
}  // namespace Time

// All callers draw from one sequence, so an added or removed draw shifts the results of those
// after it for the same seed.
Random& Rng() { return Engine::current().random(); }

namespace PlayerPrefs {
int GetInt(const std::string& key, int def) { return Engine::current().prefs().GetInt(key, def); }
void SetInt(const std::string& key, int value) { Engine::current().prefs().SetInt(key, value); }
std::string GetString(const std::string& key, const std::string& def) {
  return Engine::current().prefs().GetString(key, def);
}
void SetString(const std::string& key, const std::string& value) {
  Engine::current().prefs().SetString(key, value);
}
bool HasKey(const std::string& key) { return Engine::current().prefs().HasKey(key); }
void DeleteAll() { Engine::current().prefs().DeleteAll(); }
}  // namespace PlayerPrefs

// Called from a component's hook, this returns before the load happens, and the rest of the hook
// still runs in the old scene.
void SceneManager::LoadScene(const std::string& name) { Engine::current().LoadScene(name); }

bool Input::GetKey(Key k) { return Engine::current().input().GetKey(k); }
bool Input::GetKeyDown(Key k) { return Engine::current().input().GetKeyDown(k); }
bool Input::GetKeyUp(Key k) { return Engine::current().input().GetKeyUp(k); }
bool Input::FocusLost() { return Engine::current().input().focusLost(); }

}  // namespace ht
