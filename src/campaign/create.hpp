#pragma once
// The civilian spawner: a civilian at a random spawn point at jittered intervals, for as long as
// it exists. It keeps no count and sets no limit.

#include <vector>

#include "platform/component.hpp"
#include "platform/ref.hpp"
#include "platform/template.hpp"

namespace ht::campaign {

class create : public Component {
 public:
  float createCD = 0;                        ///< mean seconds between spawns
  std::vector<Template<GameObject>> people;  ///< the civilian kinds
  float timeTemp = 0;  ///< game time of the next spawn; 0, so the first comes at once
  std::vector<Ref<GameObject>> createPeoplePoint;  ///< found once, on the first frame
  Ref<GameObject> createPoint;                     ///< the spawn point used last

  void Start() override;
  void FixedUpdate() override;
};

}  // namespace ht::campaign
