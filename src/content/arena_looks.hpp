#pragma once
// What the renderer needs to draw the arena scenery and effects: plain data on the objects. The
// boxes themselves (footprint and height) are the objects' NavMeshSource.

#include "platform/component.hpp"
#include "platform/math.hpp"

namespace ht::arena_content {

/// One building: wall and roof colours and the pattern of its windows.
class BuildingLook : public Component {
 public:
  enum class Windows { None, Rows, Grid, Tall, Shopfront };
  Color wall = Color::white();
  Color roof{0.35f, 0.35f, 0.38f, 1};
  Windows windows = Windows::Grid;
  int floors = 2;  ///< for spacing the window rows (about 3 world units a floor)
};

/// An open walkable area drawn as grass (park) or paving (square).
class ParkLook : public Component {
 public:
  enum class Kind { Park, Square };
  Kind kind = Kind::Park;
  Vector3 center;            ///< world units, on the ground
  Vector2 size{20, 20};      ///< x and z extent, world units
  Color ground{0.36f, 0.62f, 0.30f, 1};
};

/// A tree (trunk is the object's obstacle box; the crown is drawn around it).
class TreeLook : public Component {
 public:
  float crownRadius = 2;  ///< world units
  Color crown{0.20f, 0.50f, 0.22f, 1};
};

/// A rank effect: the small one over a leader, or the big one for the player's rank-up.
class RankEffectLook : public Component {
 public:
  int rank = 1;
  bool big = false;
};

/// A zombie model in the menu's skin selector.
class SkinPreview : public Component {
 public:
  int skinIndex = 1;  ///< creature skin index (1.. for zombie skins)
};

}  // namespace ht::arena_content
