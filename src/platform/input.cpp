/*
 * Gathers reported events in pending members, which Sample turns into a state that holds still
 * until its next call. Key events are replayed in order against the keys held before.
 */
#include "platform/input.hpp"

namespace ht {

void InputState::ReportKey(Key k, bool down) {
  if (k == Key::None || k == Key::Count) return;
  key_events_.push_back({k, down});
}

void InputState::ReportText(const std::string& utf8) { text_pending_ += utf8; }

void InputState::ReportPointer(Vector2 screen, bool down) {
  pointer_pending_ = screen;
  // Changes are noted as they come, since a press and release between two samples leaves the
  // pending state as it was.
  if (down && !pointer_pending_down_) pointer_down_seen_ = true;
  if (!down && pointer_pending_down_) pointer_up_seen_ = true;
  pointer_pending_down_ = down;
}

void InputState::Sample() {
  went_down_.reset();
  went_up_.reset();
  // A press and release between two frames still counts as "went down" for this frame.
  for (const KeyEvent& e : key_events_) {
    const size_t i = Index(e.key);
    // A repeated down for a held key is no new press.
    if (e.down && !held_[i]) went_down_[i] = true;
    if (!e.down && held_[i]) went_up_[i] = true;
    held_[i] = e.down;
  }
  key_events_.clear();
  text_.swap(text_pending_);
  text_pending_.clear();
  pointer_ = pointer_pending_;
  pointer_went_down_ = pointer_down_seen_;
  pointer_went_up_ = pointer_up_seen_;
  pointer_down_seen_ = pointer_up_seen_ = false;
  pointer_held_ = pointer_pending_down_;
  stick_ = stick_pending_;
  focus_lost_ = focus_lost_pending_;
  focus_lost_pending_ = false;
}

}  // namespace ht
