/*
 * Keeps texture slots in a small list searched by name, and decides when a renderer needs its own
 * material. Setters go through Slot, which adds a missing entry; getters go through Find, which
 * never does, so reading leaves the list unchanged.
 */
#include "platform/render/material.hpp"

namespace ht {

const TextureSlot* Material::Find(std::string_view slot) const {
  for (const auto& [key, s] : slots_)
    if (key == slot) return &s;
  return nullptr;
}

TextureSlot& Material::Slot(std::string_view slot) {
  for (auto& [key, s] : slots_)
    if (key == slot) return s;
  // Growing the list can move its entries, so a reference to a slot or its texture name may dangle
  // after this.
  slots_.emplace_back(std::string(slot), TextureSlot{});
  return slots_.back().second;
}

void Material::SetTexture(std::string_view slot, std::string texture) {
  Slot(slot).texture = std::move(texture);
}

const std::string& Material::GetTexture(std::string_view slot) const {
  // Static, so the returned reference stays valid when the slot is missing.
  static const std::string kNone;
  const TextureSlot* s = Find(slot);
  return s ? s->texture : kNone;
}

void Material::SetTextureOffset(std::string_view slot, Vector2 offset) {
  Slot(slot).offset = offset;
}

Vector2 Material::GetTextureOffset(std::string_view slot) const {
  const TextureSlot* s = Find(slot);
  return s ? s->offset : Vector2{};
}

void Material::SetTextureScale(std::string_view slot, Vector2 scale) { Slot(slot).scale = scale; }

Vector2 Material::GetTextureScale(std::string_view slot) const {
  const TextureSlot* s = Find(slot);
  return s ? s->scale : Vector2{1, 1};
}

void Renderer::set_sharedMaterial(std::shared_ptr<Material> m) {
  material_ = std::move(m);
  own_ = false;
}

const std::shared_ptr<Material>& Renderer::material() {
  if (material_ && !own_) {
    material_ = std::make_shared<Material>(*material_);
    own_ = true;
  }
  return material_;
}

void Renderer::set_material(std::shared_ptr<Material> m) {
  material_ = std::move(m);
  // The given material counts as own without a copy, so material() hands back this same object.
  own_ = material_ != nullptr;
}

}  // namespace ht
