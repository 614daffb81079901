#pragma once
// A bare campaign level for the campaign tests: the controller's object (tagged "gameManage",
// with the level's sound player) and a camera tagged "MainCamera". Frames of 0.02 s, one physics
// step each, so a test can name the step at which something happens.

#include <gtest/gtest.h>

#include "campaign/game_manage.hpp"
#include "campaign/sound_resources.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/render/camera.hpp"

namespace ht::campaign::test {

/// One physics step per frame (seconds).
inline constexpr double kStep = 0.02;

class CampaignTest : public ::testing::Test {
 protected:
  CampaignTest() {
    GameObject* g = GameObject::Create("gameManage");
    g->set_tag("gameManage");
    gm = g->AddComponent<gameManage>();
    sounds = g->AddComponent<soundResources>();
    GameObject* c = GameObject::Create("Main Camera");
    c->set_tag("MainCamera");
    camera = c->AddComponent<Camera>();
  }

  void Frame() { engine.Frame(kStep); }
  void Run(double seconds) { engine.RunFor(seconds, kStep); }
  float Now() { return static_cast<float>(engine.clock().now()); }

  Engine engine;
  gameManage* gm = nullptr;
  soundResources* sounds = nullptr;
  Camera* camera = nullptr;
};

}  // namespace ht::campaign::test
