#include "campaign/name.hpp"

#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"
#include "platform/ui/world_text.hpp"

namespace ht::campaign {

void name::Start() {
  Transform* child = transform().Find("nameText");
  TextMesh* label = child ? child->gameObject().GetComponent<TextMesh>() : nullptr;
  if (!label) {
    Log::Warning("name: {} has no child \"nameText\" with a 3D text", gameObject().name());
    return;
  }
  if (colorList.empty()) {
    Log::Warning("name: {} has no colours to choose from", gameObject().name());
  } else {
    label->color = Rng().Pick(colorList);
  }
  label->text = nameText;
}

void name::FixedUpdate() {
  GameObject* leader = parentObj.get();
  if (!leader) {
    Destroy(&gameObject());
    return;
  }
  // Half the leader's depth behind it: the label backs off as the crowd (and its leader) grows.
  const Transform& t = leader->transform();
  const Vector3 p = t.position();
  transform().SetPosition({p.x, p.y, p.z - 0.5f * t.localScale().z});
}

}  // namespace ht::campaign
