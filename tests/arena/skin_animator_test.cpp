// A creature's skins share one animator: switching skins dresses the figure and starts the
// animator over, whatever it was playing.

#include <gtest/gtest.h>

#include "arena/agent_controller.hpp"
#include "content/arena_creature.hpp"
#include "platform/animation/animator.hpp"
#include "platform/engine.hpp"
#include "platform/render/looks.hpp"

namespace ht {
namespace {

constexpr double kFrame = 1.0 / 16.0;  // adds up exactly in float

TEST(SkinAnimatorTest, ASkinSwitchStartsTheOneAnimatorOverInTheNewLook) {
  Engine engine;
  AgentController* c = arena_content::BuildCreature({});
  Figure* figure = c->GetComponent<Figure>();
  Animator* animator = c->AgentAnimator.get();
  ASSERT_NE(animator, nullptr);
  ASSERT_EQ(c->CreatureAnimator.size(), static_cast<size_t>(arena_content::kCreatureSkins));
  engine.RunFrames(3, kFrame);
  animator->SetTrigger("dieReal");
  engine.RunFrames(4, kFrame);
  ASSERT_TRUE(animator->GetCurrentState().IsName("Die"));

  c->IndexCreature = 3;
  c->SetSkinAnimator(3);
  EXPECT_EQ(c->AgentAnimator.get(), animator);
  EXPECT_EQ(c->CreatureAnimator[3].get(), animator);
  EXPECT_EQ(figure->skin, 3);
  EXPECT_EQ(figure->animator.get(), animator);
  EXPECT_TRUE(animator->isActiveAndEnabled());
  EXPECT_TRUE(animator->GetCurrentState().IsName("Move"));
  EXPECT_FLOAT_EQ(animator->GetCurrentState().normalizedTime, 0);
  engine.RunFrames(9, kFrame);  // entered in the first, then 0.5 s of a 0.8 s walk cycle
  EXPECT_TRUE(animator->GetCurrentState().IsName("Move"));
  EXPECT_FLOAT_EQ(animator->GetCurrentState().normalizedTime, 0.625f);

  // The same skin again starts over too; a skin that does not exist leaves the figure unposed.
  c->SetSkinAnimator(3);
  EXPECT_FLOAT_EQ(animator->GetCurrentState().normalizedTime, 0);
  c->SetSkinAnimator(arena_content::kCreatureSkins);
  EXPECT_FALSE(c->AgentAnimator);
  EXPECT_FALSE(figure->animator);
  EXPECT_FALSE(animator->isActiveAndEnabled());
}

}  // namespace
}  // namespace ht
