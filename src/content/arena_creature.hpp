#pragma once
// The arena's creature: one builder for civilians, crowd creatures and leaders, so every
// creature carries the same parts (navigation agent, capture volume, one animator for all its
// skins, plus-one text, death effect) with the defaults in one place.

#include <memory>
#include <string>

#include "platform/component.hpp"
#include "platform/render/looks.hpp"
#include "platform/template.hpp"

namespace ht {

class AgentController;
class AnimatorController;

namespace arena_content {

/// Skins every creature can show: 0 is the civilian look, 1..kZombieSkins the zombie skins.
inline constexpr int kZombieSkins = 8;
inline constexpr int kCreatureSkins = kZombieSkins + 1;

/// Walk cycle, a fall when killed ("dieReal"), then lying still. Shared by every creature.
std::shared_ptr<AnimatorController> CreatureAnimatorController();

/// Civilian looks a creature can wear: casual, office, worker, student, elder.
inline constexpr int kCivilianLooks = 5;

/// How a creature of civilian look `look` (0..) dresses: skin 0 is that look, 1..kZombieSkins
/// the zombie skins. Shared by every creature of that look.
std::shared_ptr<const FigureWardrobe> CreatureWardrobe(int look);

struct CreatureOptions {
  std::string name = "Creature";
  float speed = 3.5f;       ///< navigation speed, world units per second
  float captureRadius = 3;  ///< the capture volume's radius, world units
  int look = 0;             ///< which civilian look, 0..kCivilianLooks - 1
  bool leader = false;      ///< a team's leader: gets a billboard
  bool player = false;      ///< the player's leader, moved by the joystick
};

/// Builds one creature now (inside a template's builder or a scene's).
AgentController* BuildCreature(const CreatureOptions& options);

/// A template that builds a creature with these options.
Template<AgentController> CreatureTemplate(const CreatureOptions& options);

}  // namespace arena_content
}  // namespace ht
