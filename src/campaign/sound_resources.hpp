#pragma once
// The level's one sound player, on the controller's object: every sound of the level plays
// through the same audio source, so a new sound cuts off the one still playing.

#include <memory>
#include <string>

#include "platform/component.hpp"

namespace ht {
struct AudioClip;
}

namespace ht::campaign {

class soundResources : public Component {
 public:
  /// The clip loaded last; empty when the last name had no clip.
  std::shared_ptr<const AudioClip> clip;

  /// Loads the clip at "sounds/" + str and plays it.
  void play(const std::string& str);
  /// Plays `clip` on this object's audio source (added when there is none).
  void PlayAudioClip();
};

}  // namespace ht::campaign
