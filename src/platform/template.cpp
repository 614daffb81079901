/*
 * Turns a template into a live object tree and keeps the path-keyed map behind Resources::Load.
 * Find returns a copy that shares its builder with the stored template. A failed lookup yields an
 * empty template, which InstantiateObject rejects with a second error line.
 */
#include "platform/template.hpp"

#include "platform/engine.hpp"
#include "platform/log.hpp"

namespace ht {

GameObject* InstantiateObject(const Template<GameObject>& tpl, Vector3 position,
                              Quaternion rotation, Transform* parent) {
  if (!tpl) {
    Log::Error("Instantiate: the template \"{}\" is empty", tpl.name());
    return nullptr;
  }
  World& world = Engine::current().world();
  world.BeginBuild();
  GameObject* root = (*tpl.builder())();
  if (root) {
    // Parent first, so the pose set next is not disturbed by the reparenting.
    if (parent) root->transform().SetParent(parent, false);
    root->transform().SetPosition(position);
    root->transform().SetRotation(rotation);
  }
  world.EndBuild();
  if (!root) Log::Error("Instantiate: the template \"{}\" built nothing", tpl.name());
  return root;
}

void Resources::Register(std::string path, Template<GameObject> tpl) {
  // Registering a path again replaces its entry; copies handed out earlier keep the old builder.
  templates_.insert_or_assign(std::move(path), std::move(tpl));
}

Template<GameObject> Resources::Find(std::string_view path) const {
  auto it = templates_.find(path);
  if (it == templates_.end()) {
    Log::Error("No resource at \"{}\"", path);
    return {};
  }
  return it->second;
}

Resources& CurrentResources() { return Engine::current().resources(); }

}  // namespace ht
