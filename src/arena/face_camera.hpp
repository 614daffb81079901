#pragma once
// The floating plus-one text over a creature that joins the player's team: shown in the team
// colour for exactly the length of its clip, facing the camera, then switched off.

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"

namespace ht {

class Animation;
class Camera;
class TextMesh;

class FaceCamera : public Component {
 public:
  Ref<Camera> m_Camera;
  Ref<Animation> Anim;  ///< holds the clip "TextAnimation"
  Ref<TextMesh> TextAdd;

  void Start() override;
  void Update() override;

  /// Colours the text and plays "TextAnimation" from its start; the caller switches the text's
  /// object on and enables this component.
  void SetAnimText(Color cl);
};

}  // namespace ht
