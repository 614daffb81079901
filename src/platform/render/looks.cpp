#include "platform/render/looks.hpp"

#include "platform/world.hpp"

namespace ht {
namespace {

uint8_t Byte(float v) { return static_cast<uint8_t>(Mathf::Clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

void PackColor(uint8_t out[4], Color c, float alpha) {
  out[0] = Byte(c.r);
  out[1] = Byte(c.g);
  out[2] = Byte(c.b);
  out[3] = Byte(alpha);
}

FigureColors FigureColors::From(Color skin, Color shirt, Color pants, Color hair,
                                bool armsForward) {
  FigureColors f;
  PackColor(f.skin, skin,
            armsForward ? 1.0f : 0.0f);  // the alpha tells the shader to hold the arms out
  PackColor(f.shirt, shirt, 1);
  PackColor(f.pants, pants, 1);
  PackColor(f.hair, hair, 0);
  return f;
}

void ShapeLook::OnEnable() { ShownShapes::Get().Add(*this); }
void ShapeLook::OnDisable() { ShownShapes::Get().Remove(*this); }

void ShapeLook::ExpectMore(size_t count) {
  // Room for every look there will be to be shown at once: a capture or a death shows some
  // inside a physics step.
  ShownShapes::Get().Reserve(Engine::current().world().ComponentsOfType<ShapeLook>().size() +
                             count);
}

void ShownShapes::Add(ShapeLook& s) {
  if (s.shown_slot_ != 0) return;
  shapes_.push_back(&s);
  s.shown_slot_ = static_cast<uint32_t>(shapes_.size());
}

void ShownShapes::Remove(ShapeLook& s) {
  if (s.shown_slot_ == 0) return;
  const size_t i = s.shown_slot_ - 1;
  ShapeLook* last = shapes_.back();
  shapes_[i] = last;
  last->shown_slot_ = static_cast<uint32_t>(i + 1);
  shapes_.pop_back();
  s.shown_slot_ = 0;
}

void Figure::SetTeamColor(Color c) {
  PackColor(team_, c, 1);
  has_team_ = true;
}

}  // namespace ht
