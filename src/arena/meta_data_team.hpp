#pragma once
// The team billboard over every leader: name, crowd counter, tinted plate and pointer, the
// screen-edge marker and the rank effect. It keeps facing the camera.

#include <string>

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"

namespace ht {

class Camera;
class ScreenEdgeIndicator;
class SpriteRenderer;
class TextMesh;

/// Turns `t` so it lies parallel to the screen and reads upright however the camera turns.
void FaceTowardCamera(Transform& t, const Camera& camera);

class MetaDataTeam : public Component {
 public:
  /// The billboard's parts.
  struct MetaInfo {
    Ref<TextMesh> TeamName;
    Ref<TextMesh> TeamCounter;
    Ref<SpriteRenderer> Back;
    Ref<SpriteRenderer> Triangle;
    Ref<ScreenEdgeIndicator> HUDElement;
    Ref<GameObject> RankVFXSpawn;
    Ref<GameObject> RankVFX;
  };

  Ref<Camera> m_Camera;
  MetaInfo MetaInfos;

  void Start() override;
  void Update() override;

  /// Round start: name in the team colour, tinted plate and pointer, the crowd size.
  void ShowTeam(const std::string& name, Color color, int crowd);
  void SetCounter(int crowd);
  /// The off-screen marker's label (computer teams).
  void SetIndicatorLabel(int crowd);
};

}  // namespace ht
