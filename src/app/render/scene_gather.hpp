#pragma once
// What the scene renderer draws this frame, gathered from the current engine's scene without
// touching OpenGL: the camera, and one instance list per mesh. Objects are found by watching
// the scene's object list change (new entries are looked at once), so a frame costs what is
// drawn, not a walk over every object and component. All lists keep their capacity between
// frames: gathering allocates nothing once the scene has stopped growing.

#include <cstdint>
#include <vector>

#include "platform/math.hpp"
#include "platform/ref.hpp"

namespace ht {

class AgentController;
class AnimatorController;
class GameObject;
class MetaDataTeam;
class NavMeshSource;
class World;
namespace arena_content {
class BuildingLook;
class CreatureLook;
class ParkLook;
class RankEffectLook;
class SkinPreview;
class TreeLook;
}  // namespace arena_content

namespace render {

/// How the shaders treat one prop instance.
enum class PropStyle : int {
  Lit = 0,
  WindowRows = 1,   ///< a building: walls with a window pattern, roof colour on top
  WindowGrid = 2,
  WindowTall = 3,
  Shopfront = 4,
  Unlit = 5,        ///< flat colour (team rings, tracers)
  Billboard = 6,    ///< faces the camera, flat colour
  GlowSprite = 7,   ///< faces the camera, bright in the middle fading out (added on top)
  GlowColumn = 8,   ///< upright, fading upwards (added on top)
};

/// One box, crown, ring, quad... 48 bytes, read straight by the vertex shader.
struct PropInstance {
  float center[3];
  float yaw;        ///< radians about +y, turning +z toward +x
  float size[3];    ///< world units (billboards: x wide, y tall)
  float style;      ///< PropStyle
  uint8_t color[4];
  uint8_t color2[4];  ///< roof colour for buildings
  float floors;     ///< building floors (window rows)
  float pulse;      ///< glow strength multiplier
};
static_assert(sizeof(PropInstance) == 48);

/// One creature figure. 52 bytes.
struct FigureInstance {
  float pos[3];     ///< feet, world units
  float scale;
  float dir[2];     ///< facing, unit vector in xz
  float phase;      ///< walk cycles played
  float swing;      ///< limb swing: 0 standing, 1 walking, about 1.5 running
  float fall;       ///< 0 upright .. 1 lying on its back
  uint8_t skin[4];  ///< alpha: 255 for a zombie (arms held forward)
  uint8_t shirt[4];
  uint8_t pants[4];
  uint8_t hair[4];  ///< alpha: how far a blow has thrown the arms forward
};
static_assert(sizeof(FigureInstance) == 52);

/// Colours as the instance buffers hold them.
struct PackedColor {
  uint8_t rgba[4];
};
struct PackedLook {
  uint8_t skin[4], shirt[4], pants[4], hair[4];
};

/// Meshes props are drawn with, in drawing order: opaque, then billboards, then glow.
enum class PropMesh : int { Box, Crown, Cylinder, Ring, Quad, Pointer, GlowQuad, GlowColumn, Count };
inline constexpr int kPropMeshes = static_cast<int>(PropMesh::Count);

struct FrameView {
  bool has_camera = false;
  float view_proj[16] = {};  ///< column-major, world → clip
  Vector3 eye;               ///< camera position, shake included
  Vector3 right, up, forward;
  Color background;
  float far_plane = 1000;
  float time = 0;            ///< game seconds, for pulsing effects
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
  const std::vector<PropInstance>& props(PropMesh m) const { return props_[static_cast<int>(m)]; }
  const std::vector<FigureInstance>& figures() const { return figures_; }
  /// Every instance gathered this frame.
  int instance_count() const;

 private:
  struct Creature {
    Ref<AgentController> agent;
    Ref<arena_content::CreatureLook> look;
  };
  struct Building {
    Ref<NavMeshSource> box;
    Ref<arena_content::BuildingLook> look;
  };
  struct Tree {
    Ref<NavMeshSource> box;
    Ref<arena_content::TreeLook> look;
  };
  enum class Pose : uint8_t { Move, Fall, Lie, Blow, StandUp };
  struct PoseTable {
    const AnimatorController* controller = nullptr;
    std::vector<Pose> by_state;
  };

  void Reset(World* world);
  void Discover(World& world);
  void Examine(GameObject* o);
  bool SetUpView(int width, int height);
  bool Visible(Vector3 center, float radius) const;
  Pose PoseOf(const AnimatorController* controller, int state);

  void GatherScenery();
  void GatherCreatures();
  void GatherBoards();
  void GatherEffects();
  void AddProp(PropMesh m, Vector3 center, float yaw, Vector3 size, PropStyle style, Color c,
               Color c2 = {}, float floors = 0, float pulse = 1);
  /// Digits (and '+') as seven-segment strokes facing the camera, `height` world units tall.
  void AddGlyphs(const char* text, size_t length, Vector3 center, float height, Color c);

  FrameView view_;
  float planes_[6][4] = {};
  std::vector<PropInstance> props_[kPropMeshes];
  std::vector<FigureInstance> figures_;

  // What the scene holds, found by Discover.
  World* world_ = nullptr;
  std::vector<GameObject*> snapshot_;  // the scene's object list as last seen
  std::vector<RefId> snapshot_ids_;
  std::vector<uint32_t> examined_;     // generation of each object slot already looked at
  size_t recheck_cursor_ = 0;
  std::vector<Creature> creatures_;
  std::vector<Building> buildings_;
  std::vector<Tree> trees_;
  std::vector<Ref<arena_content::ParkLook>> parks_;
  std::vector<Ref<NavMeshSource>> plain_boxes_;  // ground and obstacles without a look
  std::vector<Ref<arena_content::RankEffectLook>> rank_effects_;
  std::vector<Ref<MetaDataTeam>> boards_;
  std::vector<Ref<arena_content::SkinPreview>> previews_;
  std::vector<PoseTable> pose_tables_;
  std::vector<PackedColor> team_colors_;  // this frame's team colours
};

}  // namespace render
}  // namespace ht
