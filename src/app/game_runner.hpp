#pragma once
// The one owner of the game loop. It makes the engine, registers the scenes, lets the bot in
// when asked, and runs frames; a front end (the window, or none) supplies input, time and the
// picture. The loop per frame: front end's events → Engine::Frame → the bot's presses → drawing.

#include <memory>

#include "app/game_options.hpp"

namespace ht {

class Pilot;
class Engine;

/// What differs between the window and a headless run.
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  /// After the engine exists, before the first scene: 0, or an exit code after one line.
  virtual int Open(Engine& engine) = 0;
  /// Input events since the last frame, reported to the engine.
  virtual void PollEvents() {}
  /// Draws the frame just run (not shown yet).
  virtual void Draw() {}
  /// Shows the frame drawn.
  virtual void Present() {}
  /// Seconds of wall time since the last call: what the next frame stands for.
  virtual double FrameSeconds() = 0;
  virtual bool ShouldClose() const { return false; }
  /// Without --data-dir: the player's own data folder (the window), or memory only (a bot's
  /// headless run, which must never touch a player's profile).
  virtual bool UsesDefaultDataFolder() const = 0;
  /// A fixed-step run's last frame has been drawn: 0, or an exit code (a screenshot failed).
  virtual int Finish() { return 0; }
  /// Before the engine goes: GL objects and devices that game objects may still hold.
  virtual void Close() {}
};

class GameRunner {
 public:
  /// Seconds per frame of a fixed-step run: reproducible pictures need the same steps.
  static constexpr double kFixedFrame = 1.0 / 60.0;

  GameRunner(GameOptions options, FrontEnd& front);
  ~GameRunner();
  GameRunner(const GameRunner&) = delete;
  GameRunner& operator=(const GameRunner&) = delete;

  /// Creates the engine and the scenes, opens the front end, loads the first scene.
  int Open();
  /// One frame that took `seconds` of wall time, drawn but not shown.
  void Frame(double seconds);
  /// Runs until the window closes, the game quits, the bot is done or the fixed frames are
  /// played. Returns the exit code.
  int Run();
  /// One turn of Run's loop: false once it is over (then exit_code() holds Run's result). For
  /// hosts that own the loop themselves, such as the browser's animation frames.
  bool Step();
  int exit_code() const { return exit_code_; }

  Engine& engine() { return *engine_; }
  int frames_played() const { return frames_played_; }

 private:
  GameOptions o_;
  FrontEnd& front_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<Pilot> pilot_;
  int frames_played_ = 0;
  double dt_ = 0;
  bool started_ = false;
  bool finished_ = false;
  int exit_code_ = 0;
};

}  // namespace ht
