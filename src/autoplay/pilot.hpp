#pragma once
// What the game runner needs of a bot that plays through the menus: it joins the scenes it
// plays, acts between frames, and says when it is done and how it went. One per mode.

namespace ht {

class Engine;

class Pilot {
 public:
  virtual ~Pilot() = default;
  /// Registers with the engine before the first scene loads.
  virtual void Install(Engine& engine) = 0;
  /// After every frame: where a player's click lands in effect too.
  virtual void AfterFrame(Engine& engine) = 0;
  /// Everything asked for is played, or something went wrong.
  virtual bool done() const = 0;
  /// 0, or 1 after one line on stderr.
  virtual int exit_code() const = 0;
};

}  // namespace ht
