#pragma once
// A ranged zombie's shot: flies straight from where it was aimed and strikes the first zombie of
// another crowd it meets that is not downed.

#include "platform/component.hpp"
#include "platform/ref.hpp"

namespace ht::campaign {

class bullet : public Component {
 public:
  Ref<GameObject> target;     ///< leader of the shooter's crowd
  Ref<GameObject> targetAtk;  ///< the zombie aimed at
  float speed = 0;            ///< world units per second
  float atkCount = 0;         ///< damage of a hit

  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider& other) override;

 private:
  bool spent_ = false;  ///< it has struck; further contacts in the same step are ignored
};

}  // namespace ht::campaign
