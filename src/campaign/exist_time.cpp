/*
 * Schedules the delayed removal once, so no per-frame countdown is needed.
 */
#include "campaign/exist_time.hpp"

#include "platform/engine.hpp"

namespace ht::campaign {

void existTime::Start() { Destroy(&gameObject(), eTime); }

}  // namespace ht::campaign
