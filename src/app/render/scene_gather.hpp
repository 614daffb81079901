#pragma once
// What the scene renderer draws this frame, gathered from the current engine's scene without
// touching OpenGL: the camera, and one instance list per mesh. What to draw comes from the
// scene's per-class component lists, so a frame walks only the components it draws, never the
// whole scene. All lists keep their capacity between frames: gathering allocates nothing once
// the scene has stopped growing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/math.hpp"
#include "platform/ref.hpp"

namespace ht {

class AnimatorController;
class BuildingLook;
class Figure;
class NavMeshSource;
class ShapeLook;
class SpriteRenderer;
class SpriteShape;
class TreeLook;
class World;

namespace render {

/// How the shaders treat one prop instance.
enum class PropStyle : int {
  Lit = 0,
  WindowRows = 1,  ///< a building: walls with a window pattern, roof colour on top
  WindowGrid = 2,
  WindowTall = 3,
  Shopfront = 4,
  Unlit = 5,       ///< flat colour (team rings, tracers)
  Billboard = 6,   ///< faces the camera, flat colour
  GlowSprite = 7,  ///< faces the camera, bright in the middle fading out (added on top)
  GlowColumn = 8,  ///< upright, fading upwards (added on top)
};

/// One box, crown, ring, quad... 48 bytes, read straight by the vertex shader.
struct PropInstance {
  float center[3];
  float yaw;      ///< radians about +y, turning +z toward +x
  float size[3];  ///< world units (billboards: x wide, y tall)
  float style;    ///< PropStyle
  uint8_t color[4];
  uint8_t color2[4];  ///< roof colour for buildings
  float floors;       ///< building floors (window rows)
  float pulse;        ///< glow strength multiplier
};
static_assert(sizeof(PropInstance) == 48);

/// One figure. 52 bytes.
struct FigureInstance {
  float pos[3];  ///< feet, world units
  float scale;
  float dir[2];     ///< facing, unit vector in xz
  float phase;      ///< walk cycles played
  float swing;      ///< limb swing: 0 standing, 1 walking, about 1.5 running
  float fall;       ///< 0 upright .. 1 lying on its back
  uint8_t skin[4];  ///< alpha: 255 for a zombie (arms held forward)
  uint8_t shirt[4];
  uint8_t pants[4];  ///< alpha: how far hair and trousers turn to the shirt's (team) colour
  uint8_t hair[4];   ///< alpha: how far a blow has thrown the arms forward
};
static_assert(sizeof(FigureInstance) == 52);

/// How much of a figure is drawn, chosen by its height on screen.
enum class FigureDetail : int {
  Full,  ///< every face of every part, on its shadow, in its team's ring
  Low,   ///< the legs one block and no undersides, on its shadow, in its ring
  Bare,  ///< as Low, without shadow or ring
  Count
};
inline constexpr int kFigureDetails = static_cast<int>(FigureDetail::Count);
/// Heights on screen, pixels, below which a figure is drawn Low, and Bare: at these sizes a
/// swinging leg or a shadow's rim is a pixel or less.
inline constexpr float kLowDetailPixels = 16, kBareDetailPixels = 6;
/// The detail for a figure `pixels` tall on screen.
FigureDetail DetailFor(float pixels);

/// Meshes props are drawn with: opaque, then billboards, then glow. Buildings and the ground
/// are boxes with lists of their own: buildings take their own shader, and the ground is drawn
/// after every other opaque thing, so only the little of it that shows is shaded.
enum class PropMesh : int {
  Building,
  Box,
  Crown,
  Cylinder,
  Ring,
  Quad,
  Pointer,
  GlowQuad,
  GlowColumn,
  Ground,
  Count
};
inline constexpr int kPropMeshes = static_cast<int>(PropMesh::Count);

/// Instances as the GPU reads them, back to back. Keeps its storage between frames and leaves
/// new room unwritten (the gather writes every field).
template <class T>
class InstanceList {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T* data() const { return data_.get(); }
  const T* begin() const { return data_.get(); }
  const T* end() const { return data_.get() + size_; }
  const T& operator[](size_t i) const { return data_[i]; }

  void clear() { size_ = 0; }
  T& push() {
    if (size_ == capacity_) Grow(size_ + 1);
    return data_[size_++];
  }
  /// Room for `n` more at the end; `Commit(k)` then keeps the first k of them.
  T* Reserve(size_t n) {
    if (size_ + n > capacity_) Grow(size_ + n);
    return data_.get() + size_;
  }
  void Commit(size_t k) { size_ += k; }

 private:
  void Grow(size_t need) {
    size_t cap = capacity_ ? capacity_ : 64;
    while (cap < need) cap *= 2;
    std::unique_ptr<T[]> bigger(new T[cap]);  // default-initialised: no zeroing
    for (size_t i = 0; i < size_; ++i) bigger[i] = data_[i];
    data_ = std::move(bigger);
    capacity_ = cap;
  }
  std::unique_ptr<T[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

struct FrameView {
  bool has_camera = false;
  float view_proj[16] = {};  ///< column-major, world → clip
  Vector3 eye;               ///< camera position, shake included
  Vector3 right, up, forward;
  Color background;
  float far_plane = 1000;
  /// Pixels one world unit spans, seen square on from one world unit in front of the eye.
  float pixels_per_unit = 1;
  float time = 0;  ///< game seconds, for pulsing effects
};

class SceneGather {
 public:
  SceneGather();
  ~SceneGather();
  SceneGather(const SceneGather&) = delete;
  SceneGather& operator=(const SceneGather&) = delete;

  /// Reads the current engine's scene for a picture `width` × `height` pixels. Without an engine
  /// or a main camera the lists come out empty and has_camera false.
  void Gather(int width, int height);

  const FrameView& view() const { return view_; }
  const InstanceList<PropInstance>& props(PropMesh m) const { return props_[static_cast<int>(m)]; }
  /// Figures at one detail; every figure in view is in one of the lists.
  const InstanceList<FigureInstance>& figures(FigureDetail d = FigureDetail::Full) const {
    return figures_[static_cast<int>(d)];
  }
  /// Figures of every detail.
  size_t figure_count() const;
  /// Scenery standing between the eye and what the camera keeps in sight, drawn blended after
  /// everything opaque (its colours' alpha says how much shows); only Building and Crown are
  /// used.
  const InstanceList<PropInstance>& seeThrough(PropMesh m) const {
    return see_through_[static_cast<int>(m)];
  }
  /// Every instance gathered this frame.
  int instance_count() const;

 private:
  struct Building {
    const NavMeshSource* box;
    const BuildingLook* look;
  };
  struct Tree {
    const NavMeshSource* box;
    const TreeLook* look;
  };
  struct Sprite {
    const SpriteRenderer* sprite;
    const SpriteShape* shape;  // null: a unit quad
  };
  struct InView {
    const ht::Figure* figure;
    Vector3 at;  // feet, world units
    Quaternion rotation;
  };
  enum class Pose : uint8_t { Move, Fall, Lie, Blow, StandUp };
  struct PoseTable {
    const AnimatorController* controller = nullptr;
    std::vector<Pose> by_state;
  };

  void PairScenery(World& world);
  void PairSprites(World& world);
  bool SetUpView(int width, int height);
  bool Visible(Vector3 center, float radius) const;
  /// Whether the box round `center` (half extents `half`) hides part of what is kept in sight.
  bool InTheWay(Vector3 center, Vector3 half) const;
  void MarkDeadSightLines();
  const PoseTable& PoseTableOf(const AnimatorController* controller);

  void GatherScenery(World& world);
  void GatherFigures(World& world);
  void GatherSprites();
  void GatherShapes();
  void AddProp(PropMesh m, Vector3 center, float yaw, Vector3 size, PropStyle style, Color c,
               Color c2 = {}, float floors = 0, float pulse = 1);
  /// As AddProp, into the see-through list of `m`.
  void AddSeeThrough(PropMesh m, Vector3 center, float yaw, Vector3 size, PropStyle style, Color c,
                     Color c2 = {}, float floors = 0);

  FrameView view_;
  float planes_[6][4] = {};
  InstanceList<PropInstance> props_[kPropMeshes];
  InstanceList<PropInstance> see_through_[kPropMeshes];
  // Ends of the sight lines from the eye to what is kept in sight; none without it.
  static constexpr int kSightLines = 18;
  static_assert(kSightLines <= 32, "one bit a line in sight_dead_");
  Vector3 sight_[kSightLines];
  int sight_lines_ = 0;
  Vector3 sight_lo_, sight_hi_;  // the box round the eye and the sight lines' ends
  uint32_t sight_dead_ = 0;      // bit i: line i ends inside a building
  float see_through_alpha_ = 1;
  InstanceList<FigureInstance> figures_[kFigureDetails];

  // Boxes paired with their looks, valid while the stamps of those classes' lists stay put
  // (none of them was added or removed since).
  uint64_t box_stamp_ = 0, building_stamp_ = 0, tree_stamp_ = 0;
  uint64_t sprite_stamp_ = 0, sprite_shape_stamp_ = 0;
  std::vector<Building> buildings_;
  std::vector<Tree> trees_;
  std::vector<const NavMeshSource*> plain_boxes_;  // ground and obstacles without a look
  std::vector<Sprite> sprites_;
  std::vector<InView> in_view_;  // this frame's figures that pass culling
  std::vector<PoseTable> pose_tables_;
};

}  // namespace render
}  // namespace ht
