#include "campaign/btn_lock.hpp"

#include "campaign/game_manage.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/ui/image.hpp"

namespace ht::campaign {

void btnLock::Start() {
  if (GameObject* g = GameObject::FindWithTag("gameManage")) gm = g->GetComponent<gameManage>();
  SetFill(0);
}

void btnLock::begin() {
  SetFill(1);
  coolingDown = true;
}

void btnLock::FixedUpdate() {
  if (!coolingDown) return;
  // CD 0 gives an infinite rate, which the clamp turns into an empty overlay at this step.
  SetFill(Fill() - (1 / CD) * Time::deltaTime());
  if (Fill() != 0) return;
  coolingDown = false;
  if (!gm) return;
  if (btnName == "btnRecover") {
    gm->btnRecoverDO = true;
  } else if (btnName == "btnAddZombie") {
    gm->btnAddZombieDO = true;
  }
}

// The image holds the cool-down's progress. Without one the overlay reads as empty, so a skill
// whose overlay is missing is never locked for good.
float btnLock::Fill() const { return lockShow ? lockShow->fillAmount() : 0; }

void btnLock::SetFill(float fill) {
  if (lockShow) lockShow->set_fillAmount(fill);
}

}  // namespace ht::campaign
