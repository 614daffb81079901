/*
 * Both updates run every frame and return early while an object they need is unset; Tab flips the
 * scoreboard's current state.
 */
#include "arena/dev_aids.hpp"

#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"

namespace ht {

void WindowManager::Update() {
  if (!scoreBoard || !Input::GetKeyDown(Key::Tab)) return;
  scoreBoard->SetActive(!scoreBoard->activeSelf());
}

void TestDistance::Update() {
  if (!t1 || !t2) return;
  Log::Info("{}", Vector3::Distance(t1->transform().position(), t2->transform().position()));
}

}  // namespace ht
