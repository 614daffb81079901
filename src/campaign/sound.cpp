#include "campaign/sound.hpp"

#include "campaign/sound_resources.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"

namespace ht::campaign {

void sound::OnStateEnter(Animator&) {
  // Drawn even at 100 or 0, so a seeded game makes the same draws whatever the chances are.
  const int roll = Rng().Range(0, 99);
  if (!(gl > static_cast<float>(roll))) return;
  GameObject* g = GameObject::FindWithTag("gameManage");
  if (!g) return;
  if (soundResources* player = g->GetComponent<soundResources>()) player->play(str);
}

}  // namespace ht::campaign
