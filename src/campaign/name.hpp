#pragma once
// The floating name of a rival crowd: a 3D text that trails its leader and goes with it.

#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"

namespace ht::campaign {

class name : public Component {
 public:
  /// The leader the label follows; set by whoever creates the label.
  Ref<GameObject> parentObj;
  /// The label's possible colours; one is drawn on the first frame.
  std::vector<Color> colorList;
  /// Rich text shown by the child "nameText".
  std::string nameText;

  void Start() override;
  void FixedUpdate() override;
};

}  // namespace ht::campaign
