/*
 * Start and ShowObject each set a deadline in game time, and Update switches the object off once
 * it is reached.
 */
#include "arena/disable_object_timer.hpp"

#include "platform/engine.hpp"

namespace ht {

void DisableObjectTimer::Start() { CurrentTime = Time::time() + TimerDisable; }

void DisableObjectTimer::ShowObject() {
  gameObject().SetActive(true);
  CurrentTime = Time::time() + TimerDisable;
}

void DisableObjectTimer::Update() {
  if (CurrentTime <= Time::time()) gameObject().SetActive(false);
}

}  // namespace ht
