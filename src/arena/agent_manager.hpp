#pragma once
// The registry of every follower and civilian created since the round began.

#include <vector>

#include "platform/component.hpp"
#include "platform/engine_local.hpp"
#include "platform/ref.hpp"

namespace ht {

class AgentController;

class AgentManager : public Component {
 public:
  static inline SingletonRef<AgentManager> instance;
  /// Appended on creation, emptied at round end; deaths and team changes leave entries alone.
  std::vector<Ref<AgentController>> agents;

  void Awake() override;
};

}  // namespace ht
