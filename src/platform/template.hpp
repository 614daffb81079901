#pragma once
// Templates: registered factories that build an object tree with its components and their
// default field values. Instantiate builds a copy at a position and rotation.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/game_object.hpp"
#include "platform/math.hpp"

namespace ht {

/// Builds the root of a copy (at the origin, no parent) and returns it.
using TemplateBuilder = std::function<GameObject*()>;

/// A template whose root carries a T (GameObject for a plain one). Cheap to copy.
template <class T = GameObject>
class Template {
 public:
  Template() = default;
  Template(std::string name, TemplateBuilder build)
      : name_(std::move(name)), build_(std::make_shared<TemplateBuilder>(std::move(build))) {}
  template <class U>
  explicit Template(const Template<U>& other) : name_(other.name()), build_(other.builder()) {}

  const std::string& name() const { return name_; }
  explicit operator bool() const { return build_ && *build_; }
  const std::shared_ptr<TemplateBuilder>& builder() const { return build_; }

 private:
  std::string name_;
  std::shared_ptr<TemplateBuilder> build_;
};

/// Builds a copy of the template's tree; Awake and OnEnable run once the whole tree stands, at
/// the given pose. Returns the root's T, or nullptr (with an error line) for an empty template
/// or a root without a T.
GameObject* InstantiateObject(const Template<GameObject>& tpl, Vector3 position,
                              Quaternion rotation, Transform* parent);

template <class T>
T* Instantiate(const Template<T>& tpl, Vector3 position = {},
               Quaternion rotation = Quaternion::identity(), Transform* parent = nullptr) {
  GameObject* root = InstantiateObject(Template<GameObject>(tpl), position, rotation, parent);
  if constexpr (std::is_same_v<T, GameObject>) {
    return root;
  } else {
    return root ? root->GetComponent<T>() : nullptr;
  }
}

/// Templates registered by resource path ("FX/FX_getCoin", "enemyTarget", ...).
class Resources {
 public:
  void Register(std::string path, Template<GameObject> tpl);
  /// The template at `path`; an empty one (and one error line) when none is registered.
  Template<GameObject> Find(std::string_view path) const;
  bool Has(std::string_view path) const { return templates_.count(path) > 0; }

  /// Through the current engine: Resources::Load<T>("name").
  template <class T = GameObject>
  static Template<T> Load(std::string_view path);

 private:
  std::map<std::string, Template<GameObject>, std::less<>> templates_;
};

Resources& CurrentResources();

template <class T>
Template<T> Resources::Load(std::string_view path) {
  return Template<T>(CurrentResources().Find(path));
}

}  // namespace ht
