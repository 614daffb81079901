/*
 * Claims the shared instance on waking, so creators can find the registry.
 */
#include "arena/agent_manager.hpp"

#include "platform/singleton.hpp"

namespace ht {

void AgentManager::Awake() { ClaimSingleton(instance, this); }

}  // namespace ht
