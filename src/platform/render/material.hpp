#pragma once
// Materials and renderers as game code sees them: a colour and named texture slots with an
// offset and a scale (texture repeats). The front end's renderer reads them to draw; game code
// only changes values (a tank track scrolls its "_MainTex" and "_BumpMap").

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/component.hpp"
#include "platform/math.hpp"

namespace ht {

struct TextureSlot {
  std::string texture;  ///< name of the texture the front end loads; empty = none
  Vector2 offset;       ///< in texture repeats
  Vector2 scale{1, 1};  ///< repeats across the surface
};

class Material {
 public:
  static constexpr std::string_view kMainTex = "_MainTex";

  explicit Material(std::string materialName = {}) : name(std::move(materialName)) {}

  std::string name;
  Color color = Color::white();

  /// Slots come into being when first set; reading a missing one gives the defaults.
  void SetTexture(std::string_view slot, std::string texture);
  const std::string& GetTexture(std::string_view slot) const;
  void SetTextureOffset(std::string_view slot, Vector2 offset);
  Vector2 GetTextureOffset(std::string_view slot) const;
  void SetTextureScale(std::string_view slot, Vector2 scale);
  Vector2 GetTextureScale(std::string_view slot) const;
  bool HasProperty(std::string_view slot) const { return Find(slot) != nullptr; }

  // The "_MainTex" slot.
  const std::string& mainTexture() const { return GetTexture(kMainTex); }
  void set_mainTexture(std::string texture) { SetTexture(kMainTex, std::move(texture)); }
  Vector2 mainTextureOffset() const { return GetTextureOffset(kMainTex); }
  void set_mainTextureOffset(Vector2 offset) { SetTextureOffset(kMainTex, offset); }
  Vector2 mainTextureScale() const { return GetTextureScale(kMainTex); }
  void set_mainTextureScale(Vector2 scale) { SetTextureScale(kMainTex, scale); }

  /// Every slot in the order it was first set.
  const std::vector<std::pair<std::string, TextureSlot>>& slots() const { return slots_; }

 private:
  const TextureSlot* Find(std::string_view slot) const;
  TextureSlot& Slot(std::string_view slot);

  std::vector<std::pair<std::string, TextureSlot>> slots_;
};

/// Draws its object with a material. Templates share one material between copies; the first
/// call of material() gives this renderer a copy of its own, so changing it changes one object.
class Renderer : public Component {
 public:
  /// What the renderer draws with: the shared material, or its own copy once it has one.
  const std::shared_ptr<Material>& sharedMaterial() const { return material_; }
  void set_sharedMaterial(std::shared_ptr<Material> m);
  /// This renderer's own material, copied from the shared one on first use; null without one.
  const std::shared_ptr<Material>& material();
  void set_material(std::shared_ptr<Material> m);

 private:
  std::shared_ptr<Material> material_;
  bool own_ = false;  // material_ is this renderer's copy
};

}  // namespace ht
