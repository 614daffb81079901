#pragma once
// Keyboard and pointer state as the game sees it: sampled once at the start of each frame, so a
// key that went down between two frames is "down this frame" for exactly one frame.

#include <bitset>
#include <mutex>
#include <string>
#include <vector>

#include "platform/math.hpp"

namespace ht {

enum class Key : int {
  None = 0,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Alpha0,
  Alpha1,
  Alpha2,
  Alpha3,
  Alpha4,
  Alpha5,
  Alpha6,
  Alpha7,
  Alpha8,
  Alpha9,
  UpArrow,
  DownArrow,
  LeftArrow,
  RightArrow,
  Space,
  Return,
  Escape,
  Tab,
  Backspace,
  Delete,
  Insert,
  Home,
  End,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  LeftShift,
  RightShift,
  LeftControl,
  RightControl,
  Count
};

/// The front end (window, test or bot) reports raw events; the engine samples them per frame.
class InputState {
 public:
  // Reported by the front end; safe from the main thread between frames.
  void ReportKey(Key k, bool down);
  void ReportText(const std::string& utf8);
  void ReportPointer(Vector2 screen, bool down);
  /// The gamepad's left stick, x right and y up, each -1..1 (zero when no pad is connected).
  void ReportStick(Vector2 stick) { stick_pending_ = stick; }

  /// The window lost the input focus (another window came to the front).
  void ReportFocusLost() { focus_lost_pending_ = true; }
  /// Frame start: turns the events since the last frame into this frame's state.
  void Sample();

  bool GetKey(Key k) const { return held_[Index(k)]; }
  bool GetKeyDown(Key k) const { return went_down_[Index(k)]; }
  bool GetKeyUp(Key k) const { return went_up_[Index(k)]; }
  /// Text typed since the last frame (for the focused input field).
  const std::string& inputString() const { return text_; }
  Vector2 pointerPosition() const { return pointer_; }
  bool pointerHeld() const { return pointer_held_; }
  bool pointerWentDown() const { return pointer_went_down_; }
  bool pointerWentUp() const { return pointer_went_up_; }
  Vector2 stick() const { return stick_; }
  /// True for the one frame after the focus was lost.
  bool focusLost() const { return focus_lost_; }

 private:
  static size_t Index(Key k) { return static_cast<size_t>(k); }
  static constexpr size_t kKeys = static_cast<size_t>(Key::Count);
  struct KeyEvent {
    Key key;
    bool down;
  };
  std::vector<KeyEvent> key_events_;
  std::string text_pending_, text_;
  std::bitset<kKeys> held_, went_down_, went_up_;
  Vector2 pointer_, pointer_pending_;
  Vector2 stick_, stick_pending_;
  bool focus_lost_ = false, focus_lost_pending_ = false;
  bool pointer_held_ = false, pointer_pending_down_ = false;
  bool pointer_went_down_ = false, pointer_went_up_ = false, pointer_down_seen_ = false,
       pointer_up_seen_ = false;
};

}  // namespace ht
