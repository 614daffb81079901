#pragma once
// Look components: plain data that says how an object is drawn. Content attaches them to what it
// builds and game code only changes their fields (a creature's skin, its team's colour); the
// front end's renderer reads nothing else, so it knows no game and a new mode needs no change
// there. Each class has its own list in the world, so the renderer walks only what it draws.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/component.hpp"
#include "platform/engine.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"

namespace ht {

class Animator;
class NavMeshAgent;

/// `c` as the renderer's instance buffers hold a colour: four bytes, r g b and then `alpha`.
void PackColor(uint8_t out[4], Color c, float alpha);

/// Colours of one way of dressing a figure, packed as the renderer's instance buffers hold them.
struct FigureColors {
  uint8_t skin[4];  ///< alpha 255: the arms are held forward (the undead walk)
  uint8_t shirt[4];
  uint8_t pants[4];
  uint8_t hair[4];

  static FigureColors From(Color skin, Color shirt, Color pants, Color hair, bool armsForward);
};

/// The skins a figure can wear, by index; shared by every figure that dresses alike.
struct FigureWardrobe {
  std::vector<FigureColors> skins;
};

/// A humanoid figure drawn at its object's pose: clothes from its wardrobe, posed by its animator
/// (state names: "Die"/"Fall" fall over, "Dead"/"Lie" lie, "Stand" gets up, "Attack"/"Blow"/"Hit"
/// swing the arms, anything else walks), limbs swinging with its mover's speed.
class Figure : public Component {
 public:
  std::shared_ptr<const FigureWardrobe> wardrobe;
  int skin = 0;             ///< index into the wardrobe (wraps round)
  float scale = 1;          ///< 1 is an adult; at most kMaxScale is drawn as asked
  Ref<Animator> animator;   ///< none: the figure stands (or lies, when `lying`)
  Ref<NavMeshAgent> mover;  ///< none: the limbs stay still
  bool lying = false;       ///< down for good, for a figure without an animator
  bool faceCamera = false;  ///< turned to the camera instead of along its object's forward

  /// Largest scale the renderer's culling allows for.
  static constexpr float kMaxScale = 1.6f;

  /// A team's colour: on the shirt, the hair and trousers (mixed in) and a ring under the feet.
  /// Without one the figure wears its skin's own shirt and no ring.
  void SetTeamColor(Color c);
  void ClearTeamColor() { has_team_ = false; }
  bool hasTeamColor() const { return has_team_; }
  const uint8_t* teamColor() const { return team_; }

 private:
  uint8_t team_[4] = {};
  bool has_team_ = false;
};

/// What the camera must never lose behind scenery, on the main camera's object: buildings and
/// tree crowns that stand between the eye and this sphere are drawn see-through.
class KeepInSight : public Component {
 public:
  Vector3 point;     ///< world units; the feet of what is watched
  float radius = 0;  ///< world units round `point`; 0 or less: nothing is kept in sight
  /// Opacity of scenery in the way, 0..1.
  float seeThroughAlpha = 0.25f;
};

/// A building on its object's NavMeshSource box: walls with windows, a roof, pavement round it.
class BuildingLook : public Component {
 public:
  enum class Windows { None, Rows, Grid, Tall, Shopfront };
  Color wall = Color::white();
  Color roof{0.35f, 0.35f, 0.38f, 1};
  Windows windows = Windows::Grid;
  int floors = 2;  ///< for spacing the window rows (about 3 world units a floor)
};

/// A tree whose trunk is its object's NavMeshSource box; the crown is drawn round the top.
class TreeLook : public Component {
 public:
  float crownRadius = 2;  ///< world units
  Color crown{0.20f, 0.50f, 0.22f, 1};
};

/// A flat patch of ground (grass, paving) just above the ground box.
class GroundLook : public Component {
 public:
  Vector3 center;        ///< world units, on the ground
  Vector2 size{20, 20};  ///< x and z extent, world units
  Color color{0.36f, 0.62f, 0.30f, 1};
};

/// One simple solid or glow at its object's position: a post's parts, a muzzle flash, a shell,
/// a pool of blood, a rank's glow. Several may sit on one object. Many wait switched off until
/// they are shown (every creature carries its pool), so the ones switched on are kept apart, in
/// ShownShapes, and a frame reads only those.
class ShapeLook : public Component {
 public:
  enum class Mesh {
    Box,
    Cylinder,
    GlowSprite,  ///< faces the camera, bright in the middle fading out, added on top
    GlowColumn,  ///< upright, fading upwards, added on top
  };
  Mesh mesh = Mesh::Box;
  Vector3 offset;         ///< from the object's position, world units (turned with it when `turn`)
  Vector3 size{1, 1, 1};  ///< world units; glow sprites use x and y
  Color color = Color::white();
  bool unlit = false;  ///< flat colour, no shading
  bool turn = false;   ///< takes its object's heading (about the vertical)
  bool pulse = false;  ///< glows breathe: size (sprites) or strength (columns) swings
  float glow = 1;      ///< glow strength
  /// offset.y is the height above the ground plane (y = 0), not above the object (a pool).
  bool onGround = false;

  void OnEnable() override;
  void OnDisable() override;
  void ExpectMore(size_t count) override;

 private:
  friend class ShownShapes;
  uint32_t shown_slot_ = 0;  // 1 + its place in ShownShapes, 0 while switched off
};

/// The engine's shape looks that are switched on and active, in no set order.
class ShownShapes : public EngineService {
 public:
  explicit ShownShapes(Engine&) {}
  static ShownShapes& Get() { return Engine::current().Service<ShownShapes>(); }
  const std::vector<ShapeLook*>& shapes() const { return shapes_; }

 private:
  friend class ShapeLook;
  void Add(ShapeLook& s);
  void Remove(ShapeLook& s);
  void Reserve(size_t looks) { shapes_.reserve(looks); }
  std::vector<ShapeLook*> shapes_;
};

/// What a sprite or UI image is drawn as (none of them are image files).
class SpriteShape : public Component {
 public:
  enum class Shape {
    Rect,
    Rounded,  ///< rounded corners
    Ring,     ///< an outline over a faint disc
    Disc,
    Star,
    Badge,    ///< a dark disc with a star in `tone`
    Face,     ///< a disc in `tone` with two eyes and a mouth
    Plate,    ///< world sprite: a flat plate facing the camera
    Pointer,  ///< world sprite: a small triangle pointing down
  };
  Shape shape = Shape::Rounded;
  /// Multiplies the sprite's colour where the shape says (world sprites: all of it).
  Color tone = Color::white();
  Vector2 size{1, 1};  ///< world sprites: width and height, world units
};

}  // namespace ht
