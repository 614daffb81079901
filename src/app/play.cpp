#include "app/play.hpp"

#include <chrono>
#include <cstdio>
#include <utility>

#include <epoxy/gl.h>

#include "app/audio/game_sounds.hpp"
#include "app/audio/openal_backend.hpp"
#include "app/gl_screenshot.hpp"
#include "app/render/scene_renderer.hpp"
#include "app/render/ui_renderer.hpp"
#include "app/window.hpp"
#include "arena/game_manager.hpp"
#include "arena_ui/ui_manager.hpp"
#include "autoplay/arena_bot.hpp"
#include "content/arena_scene.hpp"
#include "content/title_scene.hpp"
#include "platform/audio/audio.hpp"
#include "platform/data_folder.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {

namespace {

constexpr const char* kPauseText = "Paused \u2014 press Esc to resume";
/// Frames the bot lets the menu show before it presses play, so a picture of it exists.
constexpr int kMenuFrames = 2;

}  // namespace

PlaySession::PlaySession(PlayOptions options) : o_(std::move(options)) {}

PlaySession::~PlaySession() {
  // The renderers free GL objects, so they go while the context lives; the engine (and the
  // sound back end it holds) before the window.
  if (ui_renderer_) ui_renderer_->Shutdown();
  if (scene_renderer_) scene_renderer_->Shutdown();
  ui_renderer_.reset();
  scene_renderer_.reset();
  engine_.reset();
  window_.reset();
}

int PlaySession::Open() {
  window_ = std::make_unique<Window>();
  EngineOptions eo;
  eo.seed = o_.seed;
  eo.data_folder = ResolveDataFolder(o_.data_dir);
  engine_ = std::make_unique<Engine>(eo);

  WindowOptions wo;
  wo.width = o_.width;
  wo.height = o_.height;
  wo.devKeys = o_.dev;
  wo.vsync = o_.frames == 0;
  if (window_->Open(wo, engine_->input()) != WindowError::None) {
    std::fprintf(stderr, "%s\n", window_->error_text().c_str());
    return 1;
  }
  scene_renderer_ = std::make_unique<SceneRenderer>();
  ui_renderer_ = std::make_unique<UiRenderer>();
  if (!scene_renderer_->Init()) {
    std::fprintf(stderr, "hordetown: the scene renderer could not start on this OpenGL\n");
    return 1;
  }
  if (!ui_renderer_->Init(o_.font)) {
    std::fprintf(stderr, "hordetown: the UI renderer could not start on this OpenGL\n");
    return 1;
  }

  engine_->Service<AudioSystem>().SetBackend(CreateOpenALBackend());
  InstallGameSounds(*engine_);
  RegisterTitleScene(*engine_);
  RegisterArenaScene(*engine_);
  // Inside the frame, where a real click lands too: a scene load it causes waits for the frame's end.
  if (o_.autoplay) engine_->AddSystem(Phase::Draw, [this] { Autoplay(); });
  engine_->LoadScene(o_.scene);
  return 0;
}

void PlaySession::Frame(double seconds) {
  window_->PollEvents();
  engine_->Frame(seconds);
  ++frames_played_;
  HandleControls();
  Draw();
}

void PlaySession::Present() { window_->SwapBuffers(); }

void PlaySession::Draw() {
  const int w = window_->framebufferWidth();
  const int h = window_->framebufferHeight();
  if (w <= 0 || h <= 0) return;  // minimised
  glViewport(0, 0, w, h);
  scene_renderer_->Draw(w, h);
  ui_renderer_->Draw(w, h);
  if (paused_) ui_renderer_->DrawOverlay(kPauseText, w, h);
}

bool PlaySession::RoundRunning() const {
  const GameManager* gm = GameManager::instance.get();
  return engine_->active_scene() == "arena" && gm && gm->StartRound;
}

void PlaySession::SetPaused(bool paused) {
  if (paused == paused_) return;
  Clock& clock = engine_->clock();
  if (paused) {
    scale_before_pause_ = clock.time_scale();
    clock.set_time_scale(0);
  } else {
    clock.set_time_scale(scale_before_pause_);
  }
  paused_ = paused;
}

void PlaySession::HandleControls() {
  const InputState& in = engine_->input();
  // A bot has no need of the focus: attract mode goes on behind other windows.
  const bool focusLost = window_->TakeFocusLost() && !o_.autoplay;
  if (paused_ && !RoundRunning()) SetPaused(false);
  if (in.GetKeyDown(Key::Escape)) {
    if (paused_)
      SetPaused(false);
    else if (RoundRunning())
      SetPaused(true);
    // No "back" from the arena's menu to the title: the match's singletons outlive a scene load
    // and would hold the first arena's objects on a second one.
  } else if (focusLost && RoundRunning()) {
    SetPaused(true);
  }
}

void PlaySession::Autoplay() {
  UISystem& ui = UISystem::Get();
  const std::string& scene = engine_->active_scene();
  if (scene == "title") {
    ui.Click("ButtonArena");
    return;
  }
  if (scene != "arena" || paused_) return;
  if (!bot_) {
    // The arena was just loaded: the bot steers the player's leader through the joystick.
    bot_ = GameObject::Create("ArenaBot")->AddComponent<ArenaBot>(o_.bot, o_.seed);
    menu_frames_ = result_frames_ = 0;
  }
  if (RoundRunning()) {
    menu_frames_ = result_frames_ = 0;
    return;
  }
  UIManager* hud = UIManager::instance.get();
  const bool won = hud && hud->WinScene && hud->WinScene->activeInHierarchy();
  const bool lost = hud && hud->LoseScene && hud->LoseScene->activeInHierarchy();
  if (won || lost) {
    // Attract mode: leave the result screen after a moment, then play again.
    if (++result_frames_ >= kResultFrames) ui.Click(won ? "ButtonCollect" : "ButtonLoseContinue");
    return;
  }
  if (++menu_frames_ >= kMenuFrames && ui.Click("ButtonPlay")) menu_frames_ = 0;
}

int PlaySession::Run() {
  using SteadyClock = std::chrono::steady_clock;
  auto last = SteadyClock::now();
  double dt = kFixedFrame;
  while (!window_->ShouldClose() && !engine_->quit_requested()) {
    Frame(o_.frames > 0 ? kFixedFrame : dt);
    if (o_.frames > 0 && frames_played_ >= o_.frames) {
      if (!o_.screenshot.empty() &&
          !WritePng(o_.screenshot, ReadFramebuffer(window_->framebufferWidth(), window_->framebufferHeight())))
        return 1;
      return 0;
    }
    Present();
    const auto now = SteadyClock::now();
    // Real frame time; the engine caps it, so a stall costs a few physics steps, not a burst.
    dt = std::chrono::duration<double>(now - last).count();
    last = now;
  }
  return 0;
}

int RunPlay(const PlayOptions& options) {
  PlaySession session(options);
  if (const int code = session.Open(); code != 0) return code;
  return session.Run();
}

}  // namespace ht
