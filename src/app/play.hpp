#pragma once
// The windowed game: the window front end (GLFW window, scene and UI renderers, sound) under
// the game runner, which owns the loop.

#include <memory>

#include "app/game_options.hpp"
#include "app/game_runner.hpp"

namespace ht {

class Engine;
class SceneRenderer;
class UiRenderer;
class Window;

/// The window as the runner's front end: real input, real time (or fixed steps for
/// screenshots), the picture.
class WindowFrontEnd : public FrontEnd {
 public:
  explicit WindowFrontEnd(const GameOptions& options);
  ~WindowFrontEnd() override;

  int Open(Engine& engine) override;
  void PollEvents() override;
  void Draw() override;
  /// Hands the frame to OpenGL; it is shown at the start of the next Draw.
  void Present() override;
  double FrameSeconds() override;
  bool ShouldClose() const override;
  bool UsesDefaultDataFolder() const override { return true; }
  int Finish() override;
  void Close() override;

  Window& window() { return *window_; }

 private:
  const GameOptions& o_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<SceneRenderer> scene_renderer_;
  std::unique_ptr<UiRenderer> ui_renderer_;
  double last_ = 0;  // steady-clock seconds at the last FrameSeconds
  bool first_frame_ = true;
  double next_frame_ = 0;  // steady-clock seconds the next frame may be shown at
  bool swap_due_ = false;  // a frame is drawn and flushed, not yet shown
};

/// One windowed game from opening to closing.
class PlaySession {
 public:
  static constexpr double kFixedFrame = GameRunner::kFixedFrame;
  /// Frames the bot lets a result screen show before it leaves it (attract mode).
  static constexpr int kResultFrames = 180;

  explicit PlaySession(GameOptions options);
  ~PlaySession();

  /// Opens the window, renderers and sound, creates the engine and loads the first scene.
  /// Returns 0, or the exit code after one line on stderr (1: no display or no GL context).
  int Open() { return runner_.Open(); }
  /// One frame that took `seconds` of wall time: events, engine frame, drawing; no swap.
  void Frame(double seconds) { runner_.Frame(seconds); }
  /// Shows the frame just drawn.
  void Present() { front_.Present(); }
  /// Plays until the window closes. Returns the exit code.
  int Run() { return runner_.Run(); }
  /// One frame of Run's loop; false once the game is over.
  bool Step() { return runner_.Step(); }

  Engine& engine() { return runner_.engine(); }
  Window& window() { return front_.window(); }
  int frames_played() const { return runner_.frames_played(); }

 private:
  static GameOptions ForWindow(GameOptions o);

  GameOptions o_;
  WindowFrontEnd front_;  // before the runner: it outlives the engine
  GameRunner runner_;
};

/// The whole windowed game; returns the process exit code.
int RunPlay(const GameOptions& options);

}  // namespace ht
