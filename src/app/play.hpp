#pragma once
// The windowed game: a window, the scene and UI renderers, sound, and the loop that drives the
// engine by the real clock (or by a fixed step for screenshots and tests).

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ref.hpp"

namespace ht {

class ArenaBot;
class Engine;
class SceneRenderer;
class UiRenderer;
class Window;
class AudioBackend;

struct PlayOptions {
  std::string scene = "title";  ///< "title" or "arena"
  int width = 1280;             ///< window size, screen coordinates
  int height = 720;
  bool dev = false;       ///< Delete and Insert reach the game
  bool autoplay = false;  ///< the bot plays and presses the menu's controls
  /// Fixed-step run: this many frames of 1/60 s each, then exit. 0: play until closed.
  int frames = 0;
  std::string screenshot;  ///< with frames: PNG of the last frame
  uint64_t seed = 1;
  std::string data_dir;  ///< empty: the default data folder
  std::string bot = "greedy";
  std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
};

/// One windowed game from opening to closing. The loop per frame: window events (input reported
/// to the engine) → Engine::Frame (with --autoplay, the bot's menu presses run in its Draw phase,
/// where real clicks land too) → Esc / focus pause → scene, UI and overlay drawn → swap.
class PlaySession {
 public:
  /// Seconds per frame of a fixed-step run: reproducible pictures need the same steps.
  static constexpr double kFixedFrame = 1.0 / 60.0;
  /// Frames the bot waits on a result screen before leaving it (attract mode).
  static constexpr int kResultFrames = 180;

  explicit PlaySession(PlayOptions options);
  ~PlaySession();
  PlaySession(const PlaySession&) = delete;
  PlaySession& operator=(const PlaySession&) = delete;

  /// Opens the window, renderers and sound, creates the engine and loads the first scene.
  /// Returns 0, or the exit code after one line on stderr (1: no display or no GL context).
  int Open();
  /// One frame that took `seconds` of wall time: events, engine frame, drawing; no swap.
  void Frame(double seconds);
  /// Shows the frame just drawn.
  void Present();
  /// Plays until the window closes (or, for a fixed-step run, its frames are done and the
  /// screenshot is written). Returns the exit code.
  int Run();

  /// Pauses (time scale 0 and the overlay) or resumes.
  void SetPaused(bool paused);
  bool paused() const { return paused_; }

  Engine& engine() { return *engine_; }
  Window& window() { return *window_; }
  int frames_played() const { return frames_played_; }

 private:
  void Draw();
  /// Esc, focus loss and the title's Quit.
  void HandleControls();
  void Autoplay();
  bool RoundRunning() const;

  PlayOptions o_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<SceneRenderer> scene_renderer_;
  std::unique_ptr<UiRenderer> ui_renderer_;
  bool paused_ = false;
  float scale_before_pause_ = 1;
  int frames_played_ = 0;
  // Autoplay.
  Ref<ArenaBot> bot_;
  int menu_frames_ = 0;
  int result_frames_ = 0;
};

/// The whole windowed game; returns the process exit code.
int RunPlay(const PlayOptions& options);

}  // namespace ht
