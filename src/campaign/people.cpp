/*
 * Sends a civilian from walk point to walk point. NewGoal draws a point and the time of the next
 * draw, and the physics step hands that point's current position to the driver component.
 */
#include "campaign/people.hpp"

#include "campaign/controller_ambulo.hpp"
#include "platform/animation/animator.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"

namespace ht::campaign {

void people::Start() {
  driver_ = GetComponent<ControllerAmbulo>();
  for (GameObject* p : GameObject::FindGameObjectsWithTag("enemyWalkPoint"))
    enemyWalkPoint.emplace_back(p);
  NewGoal();
}

void people::FixedUpdate() {
  if (Time::time() > timeTemp_turn) NewGoal();
  if (targetWalk && driver_) driver_->SetDestination(targetWalk->transform().position());
}

void people::NewGoal() {
  if (ani) {
    ani->SetInteger("afraid", 0);
    ani->SetTrigger("run");
  }
  // A level without walk points leaves the civilian standing where it was made.
  if (!enemyWalkPoint.empty()) targetWalk = Rng().Pick(enemyWalkPoint);
  // With turnCD 4 the next change comes 2 to 6 seconds from now.
  timeTemp_turn = Time::time() + turnCD + Rng().Range(-turnCD / 2, turnCD / 2);
}

}  // namespace ht::campaign
