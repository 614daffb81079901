#include "campaign/create.hpp"

#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"

namespace ht::campaign {

void create::Start() {
  for (GameObject* p : GameObject::FindGameObjectsWithTag("createPeoplePoint"))
    createPeoplePoint.emplace_back(p);
  if (createPeoplePoint.empty() || people.empty())
    Log::Warning("The civilian spawner has no spawn point or no civilian: it makes none");
}

void create::FixedUpdate() {
  if (Time::time() <= timeTemp) return;
  if (createPeoplePoint.empty() || people.empty()) return;
  createPoint = Rng().Pick(createPeoplePoint);
  const Template<GameObject>& kind = Rng().Pick(people);
  // A spawn point removed since the first frame is passed over until the next spawn.
  if (createPoint) Instantiate(kind, createPoint->transform().position());
  timeTemp = Time::time() + createCD + Rng().Range(-createCD / 3, createCD / 3);
}

}  // namespace ht::campaign
