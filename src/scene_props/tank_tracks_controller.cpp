#include "scene_props/tank_tracks_controller.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/render/material.hpp"

namespace ht {

namespace {

float DirFactor(trackDirectionAdjust d) {
  return d == trackDirectionAdjust::negativeDir ? -1.0f : 1.0f;
}

void SetTurned(GameObject& wheel, Quaternion initial, float degrees) {
  wheel.transform().SetLocalRotation(initial * Quaternion::AngleAxis(degrees, Vector3::right()));
}

}  // namespace

void TrackController::Init() {
  if (trackDir == trackDirectionAdjust::negativeDir) trackDirAdjust = -1;
  if (wheelDir == trackDirectionAdjust::negativeDir) wheelDirAdjust = -1;
  if (GameObject* t = track.get()) {
    if (Renderer* r = t->GetComponent<Renderer>()) {
      trackRenderer = r;
      trackActive = r->sharedMaterial() != nullptr;
      prevTrackPos = currTrackPos = t->transform().position();
    }
  }
  if (GameObject* w = driveWheel.wheel.get()) {
    driveWheelInitialRotation = w->transform().localRotation();
    driveWheelRotationAngle = 0;
  }
  if (!nonDriveWheels.empty()) {
    nonDriveWheelInitialRotations.assign(nonDriveWheels.size(), Quaternion::identity());
    nonDriveWheelCurrentRotationAngles.assign(nonDriveWheels.size(), 0.0f);
    for (size_t i = 0; i < nonDriveWheels.size(); ++i)
      if (GameObject* w = nonDriveWheels[i].wheel.get())
        nonDriveWheelInitialRotations[i] = w->transform().localRotation();
  }
}

void TrackController::Update(float speed, bool freeWheel) {
  GameObject* t = track.get();
  Renderer* renderer = trackRenderer.get();
  if (!trackActive || !t || !renderer) return;

  // How far the track ran this frame, world units.
  prevTrackPos = currTrackPos;
  currTrackPos = t->transform().position();
  float d = Vector3::Dot(currTrackPos - prevTrackPos, t->transform().forward());
  if (!freeWheel) d = speed * Time::deltaTime();

  trackDirAdjust = DirFactor(trackDir);
  wheelDirAdjust = DirFactor(wheelDir);
  if (driveWheel.circumference() <= 0) return;

  // Drive wheel: one turn per 2 pi (radius + thickness) of track, kept within +-limit.
  driveWheelRotationAngle +=
      d * wheelDirAdjust * 360.0f / ((driveWheel.radius + trackThickness) * 2.0f * 3.1415927f);
  const int64_t limit = static_cast<int64_t>(trackToothCount) * driveWheel.toothCount * 360;
  const auto limitF = static_cast<float>(limit);
  if (driveWheelRotationAngle > limitF) {
    driveWheelRotationAngle -= limitF;
  } else if (driveWheelRotationAngle < -limitF) {
    driveWheelRotationAngle += limitF;
  }
  if (GameObject* w = driveWheel.wheel.get())
    SetTurned(*w, driveWheelInitialRotation, driveWheelRotationAngle);

  // The texture moves as many track teeth as the drive wheel turned by. A track with no teeth
  // has no such measure: its texture keeps its place instead of going to NaN.
  if (trackToothCount != 0) {
    const float offset = trackDirAdjust * static_cast<float>(driveWheel.toothCount) *
                         driveWheelRotationAngle * static_cast<float>(trackTextureWrapCount) /
                         (static_cast<float>(trackToothCount) * 360.0f);
    if (const auto& material = renderer->material()) {
      material->SetTextureOffset("_MainTex", {0, offset});
      material->SetTextureOffset("_BumpMap", {0, offset});
    }
  }

  if (nonDriveWheels.empty() || trackTextureWrapCount < 1) return;
  // Wheels added after set-up have no stored rotation yet; they wait for the next Init.
  const size_t n = std::min({nonDriveWheels.size(), nonDriveWheelInitialRotations.size(),
                             nonDriveWheelCurrentRotationAngles.size()});
  for (size_t i = 0; i < n; ++i) {
    GameObject* w = nonDriveWheels[i].wheel.get();
    // A wheel of no size cannot roll; left out, it keeps its angle finite.
    if (!w || nonDriveWheels[i].circumference() <= 0) continue;
    float& angle = nonDriveWheelCurrentRotationAngles[i];
    angle += d * wheelDirAdjust * 360.0f / nonDriveWheels[i].circumference();
    if (angle > 360) {
      angle -= 360;
    } else if (angle < 0) {
      angle += 360;
    }
    SetTurned(*w, nonDriveWheelInitialRotations[i], angle);
  }
}

void TankTracksController::Start() {
  if (leftTrack) leftTrack->Init();
  if (rightTrack) rightTrack->Init();
}

void TankTracksController::Update() {
  if (leftTrack) leftTrack->Update(leftSpeed, leftFreeWheel);
  if (rightTrack) rightTrack->Update(rightSpeed, rightFreeWheel);
}

}  // namespace ht
