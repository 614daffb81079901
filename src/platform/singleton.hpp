#pragma once
// Class-wide single instances: the first component of the class to wake takes `instance`; a later
// one removes its own object. The holder's object survives scene loads until its mode is left,
// and `instance` itself lives in the engine (SingletonRef), so a new engine starts with none.

#include "platform/engine.hpp"
#include "platform/engine_local.hpp"
#include "platform/game_object.hpp"
#include "platform/ref.hpp"

namespace ht {

/// Call from Awake. Returns false when another instance already holds the place (this object
/// is then on its way out and should do nothing more).
template <class T>
bool ClaimSingleton(SingletonRef<T>& instance, T* self) {
  if (instance && instance.get() != self) {
    Destroy(&self->gameObject());
    return false;
  }
  instance = self;
  DontDestroyOnLoad(&self->gameObject());
  return true;
}

}  // namespace ht
