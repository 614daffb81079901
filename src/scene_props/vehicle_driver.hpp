#pragma once
// Moves a vehicle prop: back and forth along a street, or round on the spot as its two tracks'
// set speeds would turn it. Cosmetic: vehicles carry no collider and block no one.

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"

namespace ht {

class TankTracksController;

class VehicleDriver : public Component {
 public:
  enum class Mode {
    Patrol,  ///< drives from `from` to `to` and back at `speed`
    Pivot,   ///< turns in place by the difference of the tracks' speeds over `trackGauge`
  };
  Mode mode = Mode::Patrol;
  Vector3 from, to;         ///< patrol ends, world units (on the ground)
  float speed = 4;          ///< world units per second
  float turnSeconds = 2;    ///< time to turn round at a patrol end
  float trackGauge = 3.2f;  ///< distance between the track centres, world units
  Ref<TankTracksController> tracks;

  void Start() override;
  void Update() override;

 private:
  bool outbound_ = true;
  float turn_left_ = 0;  // seconds of turning round still to go
};

}  // namespace ht
