#pragma once
// A perspective camera looking along its object's forward (+z), y up. It projects world points
// to screen pixels for health bars and screen-edge markers; the front end draws from it.

#include "platform/component.hpp"
#include "platform/math.hpp"

namespace ht {

class Camera : public Component {
 public:
  float fieldOfView = 60;        ///< vertical, degrees
  float nearClipPlane = 0.3f;    ///< world units
  float farClipPlane = 1000.0f;  ///< world units
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
  /// Added to the eye when the picture is drawn (a shake), world units; projections ignore it.
  Vector3 eyeOffset;

  /// Width over height of the screen.
  float aspect() const;
  int pixelWidth() const;
  int pixelHeight() const;

  /// x and y in pixels from the bottom-left corner of the screen, z the distance in world units
  /// along the camera's forward; a point behind the camera has a negative z (and x, y mirrored).
  Vector3 WorldToScreenPoint(Vector3 world) const;
  /// The inverse: the world point at pixel (x, y) and distance z along the forward. A ray
  /// through a pixel runs from the camera's position through ScreenToWorldPoint({x, y, 1}).
  Vector3 ScreenToWorldPoint(Vector3 screen) const;

  /// The first enabled camera on an active object tagged "MainCamera"; null when none.
  static Camera* main();
};

}  // namespace ht
