/*
 * Makes the player's crowd and keeps its size. The level is fixed in begin before the first
 * zombies are made, since createZombie copies it into them. createZombie raises the count but
 * leaves scaleCheck to its caller, so begin rescales once for the whole batch.
 */
#include "campaign/player.hpp"

#include <algorithm>

#include "campaign/game_manage.hpp"
#include "campaign/progress.hpp"
#include "campaign/zombie.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"
#include "platform/ui/world_text.hpp"

namespace ht::campaign {

void player::begin() {
  // With 3 templates a stored level of 7 becomes 3; with no templates it becomes 0.
  level = std::min(LevelToPlay(), static_cast<int>(zombieObj.size()));
  for (int i = 0; i < zombieCount; ++i) createZombie();
  scaleCheck();
}

zombie* player::createZombie() {
  gameManage* gm = gameManage::instance.get();
  if (!gm) return nullptr;
  const int kind = gm->ZombieIndexSelect;
  if (kind < 0 || kind >= static_cast<int>(gm->zombieObj.size())) {
    Log::Error("No zombie template for kind {}", kind);
    return nullptr;
  }
  GameObject* o = Instantiate(gm->zombieObj[static_cast<size_t>(kind)], transform().position());
  zombie* z = o ? o->GetComponent<zombie>() : nullptr;
  if (!z) {
    Log::Error("The template of kind {} makes no zombie", kind);
    if (o) Destroy(o);
    return nullptr;
  }
  gm->ListZombie.Add(z);
  z->indexZombie = kind;
  // zombie::Start takes its stats from these fields and treats a missing target as a preview.
  z->target = &gameObject();
  z->isPlayer = true;
  z->level = level;
  Log::Warning("zombieColor");
  zombieCountTemp += 1;
  return z;
}

void player::scaleCheck() {
  // Integer division: 0 to 9 zombies give scale 1, 10 to 19 give 2.
  const float s = static_cast<float>(zombieCountTemp / 10 + 1);
  if (targetPoints) targetPoints->transform().SetLocalScale({s, s, s});
  if (TCountZombie) TCountZombie->text = std::to_string(zombieCountTemp);
}

void player::zombieAdd() {
  zombieCountTemp += 1;
  scaleCheck();
}

void player::addZombie() {
  createZombie();
  scaleCheck();
}

void player::zombieDown() {
  zombieCountTemp -= 1;
  scaleCheck();
  if (zombieCountTemp > 0) return;
  if (jiantou) jiantou->SetActive(false);
  if (GameObject* g = GameObject::FindWithTag("gameManage"))
    if (auto* gm = g->GetComponent<gameManage>()) gm->gameLose();
}

}  // namespace ht::campaign
