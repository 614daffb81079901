#include "app/play.hpp"

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "app/gl_api.hpp"

#include "app/audio/openal_backend.hpp"
#include "app/gl_screenshot.hpp"
#include "app/render/scene_renderer.hpp"
#include "app/render/ui_renderer.hpp"
#include "app/window.hpp"
#include "platform/audio/audio.hpp"
#include "platform/engine.hpp"

namespace ht {

namespace {

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

WindowFrontEnd::WindowFrontEnd(const GameOptions& options) : o_(options) {}

WindowFrontEnd::~WindowFrontEnd() {
  Close();
  window_.reset();
}

int WindowFrontEnd::Open(Engine& engine) {
  window_ = std::make_unique<Window>();
  WindowOptions wo;
  wo.width = o_.width;
  wo.height = o_.height;
  wo.devKeys = o_.dev;
  wo.vsync = o_.frames == 0;
  // A bot has no need of the focus: attract mode goes on behind other windows.
  wo.reportFocusLoss = !o_.autoplay;
  if (window_->Open(wo, engine.input()) != WindowError::None) {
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
  engine.Service<AudioSystem>().SetBackend(CreateOpenALBackend());
  return 0;
}

void WindowFrontEnd::PollEvents() { window_->PollEvents(); }

void WindowFrontEnd::Draw() {
  const int w = window_->framebufferWidth();
  const int h = window_->framebufferHeight();
  if (w <= 0 || h <= 0) return;  // minimised
  // The last frame goes on screen only now: a software rasteriser (Mesa's llvmpipe) draws it on
  // its own threads while the game ran this frame, instead of the game waiting at the swap.
  if (swap_due_) {
    window_->SwapBuffers();
    swap_due_ = false;
  }
  glViewport(0, 0, w, h);
  scene_renderer_->Draw(w, h);
  ui_renderer_->Draw(w, h);
}

void WindowFrontEnd::Present() {
  glFlush();  // starts the picture; the next Draw shows it
  swap_due_ = true;
  if (o_.frames > 0) return;  // a fixed-step run goes as fast as it can
#ifdef __EMSCRIPTEN__
  return;  // the browser paces frames to the display itself
#endif
  // Vsync does not always hold (a virtual display, a driver that ignores it): without a cap a
  // frame would follow a frame as fast as the cores allow. Pace to the display, or 60 a second.
  const int rate = window_->RefreshRate();
  const double period = 1.0 / (rate > 0 ? rate : 60);
  const double now = SteadySeconds();
  // One period after the last frame shown; a frame that is already late starts the count anew.
  next_frame_ = next_frame_ + period < now ? now : next_frame_ + period;
  if (next_frame_ > now)
    std::this_thread::sleep_for(std::chrono::duration<double>(next_frame_ - now));
}

double WindowFrontEnd::FrameSeconds() {
  const double now = SteadySeconds();
  if (first_frame_) {
    // The scene's build is not play time: the first frame is one of a fixed length.
    first_frame_ = false;
    last_ = now;
    return GameRunner::kFixedFrame;
  }
  // Real frame time; the engine caps it, so a stall costs a few physics steps, not a burst.
  const double dt = now - last_;
  last_ = now;
  return dt;
}

bool WindowFrontEnd::ShouldClose() const { return window_->ShouldClose(); }

int WindowFrontEnd::Finish() {
  if (o_.screenshot.empty()) return 0;
  return WritePng(o_.screenshot,
                  ReadFramebuffer(window_->framebufferWidth(), window_->framebufferHeight()))
             ? 0
             : 1;
}

void WindowFrontEnd::Close() {
  // The renderers free GL objects, so they go while the context lives.
  if (ui_renderer_) ui_renderer_->Shutdown();
  if (scene_renderer_) scene_renderer_->Shutdown();
  ui_renderer_.reset();
  scene_renderer_.reset();
}

GameOptions PlaySession::ForWindow(GameOptions o) {
  o.result_frames = kResultFrames;
  o.report = false;
  return o;
}

PlaySession::PlaySession(GameOptions options)
    : o_(ForWindow(std::move(options))), front_(o_), runner_(o_, front_) {}

PlaySession::~PlaySession() = default;

#ifdef __EMSCRIPTEN__
int RunPlay(const GameOptions& options) {
  // The browser owns the loop: one frame per animation frame. The session lives as long as the
  // page does.
  auto* session = new PlaySession(options);
  if (const int code = session->Open(); code != 0) return code;
  EM_ASM({ console.log("hordetown: running"); });
  emscripten_set_main_loop_arg(
      [](void* s) {
        if (!static_cast<PlaySession*>(s)->Step()) emscripten_cancel_main_loop();
      },
      session, 0, true);
  return 0;
}
#else
int RunPlay(const GameOptions& options) {
  PlaySession session(options);
  if (const int code = session.Open(); code != 0) return code;
  return session.Run();
}
#endif

}  // namespace ht
