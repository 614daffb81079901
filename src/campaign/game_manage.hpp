#pragma once
// The campaign level's controller. For now only what the skill overlays use: whether each skill
// may be used. The level itself (its setup, countdown, outcomes, the skills' operations and the
// class-wide instance) is still to come and will be added here.

#include "platform/component.hpp"

namespace ht::campaign {

class gameManage : public Component {
 public:
  /// The heal skill may be used; cleared when it is used, set again when its overlay empties.
  bool btnRecoverDO = true;
  /// The add-zombie skill may be used; as above.
  bool btnAddZombieDO = true;
};

}  // namespace ht::campaign
