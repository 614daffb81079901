#pragma once
// A button: a click on it (pointer pressed and released over it, or UISystem::Click) runs the
// operations bound to onClick, in the order they were added.

#include "platform/ui/selectable.hpp"
#include "platform/ui/ui_event.hpp"

namespace ht {

class Button : public Selectable {
 public:
  UIEvent<> onClick;

  void OnPointerClick() override { onClick.Invoke(); }
};

}  // namespace ht
