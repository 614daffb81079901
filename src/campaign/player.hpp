#pragma once
// The leader of the player's crowd (its object is named "playerTarget" and tagged "Player"). It
// makes the crowd when a level starts, keeps the live count, widens the formation as the crowd
// grows, shows the count over the leader and reports an empty crowd to the level controller.

#include <vector>

#include "platform/component.hpp"
#include "platform/ref.hpp"
#include "platform/template.hpp"

namespace ht {
class Joystick;
class TextMesh;
}  // namespace ht

namespace ht::campaign {

class zombie;

class player : public Component {
 public:
  std::vector<float> speedLevel;  ///< carried, not consulted
  /// Zombies the crowd starts a level with.
  int zombieCount = 0;
  std::string zombieColor;  ///< carried, not consulted
  /// Root of the formation points (a descendant of the leader); its scale follows the count.
  Ref<GameObject> targetPoints;
  /// Marker over the leader; hidden when the crowd is gone.
  Ref<GameObject> jiantou;
  /// The level controller's templates, set when the level starts.
  std::vector<Template<GameObject>> zombieObj;
  Ref<Joystick> etc;        ///< steers the leader; read by no operation here
  int zombieCountTemp = 0;  ///< live crowd size
  /// The stored level, clamped to the number of templates; handed to every zombie made.
  int level = 0;
  int zombieNum = 0;           ///< carried, not consulted
  Ref<TextMesh> TCountZombie;  ///< the count over the leader

  void begin();
  /// One zombie of the selected kind at the leader; no rescale.
  zombie* createZombie();
  void scaleCheck();
  void zombieAdd();
  void addZombie();
  void zombieDown();
};

}  // namespace ht::campaign
