#pragma once
// Makes the two tracks of a tracked vehicle look as if they run: every frame each track's
// toothed drive wheel and smooth road wheels turn and its texture scrolls. A track runs at a
// set speed, or in free-wheel mode by how far its own object moved forward.

#include <optional>
#include <vector>

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"

namespace ht {

class GameObject;
class Renderer;

enum class trackDirectionAdjust { positiveDir = 0, negativeDir = 1 };

struct toothedWheel {
  Ref<GameObject> wheel;
  float radius = 0;  ///< world units
  int toothCount = 0;
  float circumference() const { return radius * 6.2831855f; }
};

struct smoothWheel {
  Ref<GameObject> wheel;
  float radius = 0;  ///< world units
  float circumference() const { return radius * 6.2831855f; }
};

/// One track: its mesh, its drive wheel and its road wheels, and where they stand.
struct TrackController {
  trackDirectionAdjust trackDir = trackDirectionAdjust::positiveDir;  ///< texture scroll
  trackDirectionAdjust wheelDir = trackDirectionAdjust::positiveDir;  ///< wheel rotation
  Ref<GameObject> track;  ///< the track mesh; its renderer's material carries the texture
  int trackToothCount = 0;
  int trackTextureWrapCount = 0;  ///< texture repeats along the track
  float trackThickness = 0;       ///< added to the drive wheel's radius, world units
  toothedWheel driveWheel;
  std::vector<smoothWheel> nonDriveWheels;
  // Editor-only debug view; not drawn in the running game.
  Color debugColour{0, 1, 0, 1};
  Color debugColour2{1, 0, 0, 1};
  float debugCylinderWidth = 1;

  float trackDirAdjust = 1;  ///< +1 or -1 from trackDir
  float wheelDirAdjust = 1;  ///< +1 or -1 from wheelDir
  Ref<Renderer> trackRenderer;
  bool trackActive = false;  ///< the track has a renderer with a material; nothing runs otherwise
  Quaternion driveWheelInitialRotation;
  float driveWheelRotationAngle = 0;  ///< degrees
  std::vector<Quaternion> nonDriveWheelInitialRotations;
  std::vector<float> nonDriveWheelCurrentRotationAngles;  ///< degrees
  Vector3 prevTrackPos, currTrackPos;                     ///< world positions of `track`

  /// Set-up: direction factors, renderer, initial wheel rotations.
  void Init();
  /// One frame: `speed` in world units per second, or the track's own forward movement when
  /// `freeWheel`.
  void Update(float speed, bool freeWheel);
};

class TankTracksController : public Component {
 public:
  std::optional<TrackController> leftTrack, rightTrack;  ///< either may be absent
  float leftSpeed = 0, rightSpeed = 0;  ///< world units per second, outside free-wheel mode
  bool leftFreeWheel = false, rightFreeWheel = false;
  bool showDebug = false;  ///< editor-only wheel outlines

  void Start() override;
  void Update() override;
};

}  // namespace ht
