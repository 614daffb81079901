/*
 * Schedules the object's removal once, with selfdestruct_in as the delay.
 */
#include "campaign/self_destruct.hpp"

#include "platform/engine.hpp"

namespace ht::campaign {

void SelfDestruct::Start() { Destroy(&gameObject(), selfdestruct_in); }

}  // namespace ht::campaign
