#include "content/title_scene.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "arena/disable_object_timer.hpp"
#include "content/arena_creature.hpp"
#include "content/arena_scene.hpp"
#include "content/campaign_menu.hpp"
#include "content/ui_builders.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/portable_math.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/looks.hpp"
#include "platform/ui/ui.hpp"

namespace ht {

void TitleMenu::Arena() { SceneManager::LoadScene("arena"); }

void TitleMenu::Campaign() { SceneManager::LoadScene(campaign_content::kMenuScene); }

void TitleMenu::Quit() { Engine::current().RequestQuit(); }

void TitleBackdrop::LateUpdate() {
  // A slow look from side to side along the avenue, so the town reads as a place.
  const float t = Time::time();
  const float sway = swayDegrees * 0.017453293f * pmath::Sin(t * 6.2831853f / swaySeconds);
  const Vector3 eye = transform().position();
  const Vector3 ahead = lookAt - eye;
  const float c = pmath::Cos(sway), s = pmath::Sin(sway);
  transform().LookAt(eye + Vector3{ahead.x * c + ahead.z * s, ahead.y, ahead.z * c - ahead.x * s});

  // The zombie stands right of the controls in a wide window, nearer the middle in a tall one.
  Transform* z = zombie ? &zombie->transform() : nullptr;
  const Camera* camera = gameObject().GetComponent<Camera>();
  if (!z || !camera) return;
  const float halfHeight = zombieDistance * pmath::Tan(camera->fieldOfView * 0.5f * 0.017453293f);
  const float halfWidth = halfHeight * camera->aspect();
  z->SetLocalPosition(
      {std::min(zombieSide, 0.62f * halfWidth), -0.62f * halfHeight, zombieDistance});
}

namespace title_content {
namespace {

// Values of the title screen, in reference pixels (1280 x 720).
const Color kShade{0.06f, 0.08f, 0.10f, 0.55f};
const Vector3 kEye{0, 16, -118};    // over the avenue on x = 0, world units
const Vector3 kLookAt{0, 10, -20};  // the park's edge and the towers beyond it
const Color kTitleColor{0.55f, 0.90f, 0.35f, 1};
const Color kArenaColor{0.22f, 0.72f, 0.30f, 1};
const Color kCampaignColor{0.20f, 0.45f, 0.90f, 1};
const Color kQuitColor{0.45f, 0.45f, 0.50f, 1};
const Vector2 kButtonSize{360, 90};
constexpr float kButtonGap = 110;  // centre to centre

Button* MakeButton(const std::string& name, Transform* parent, Vector2 pos, const std::string& text,
                   Color color) {
  return scene_ui::MakeButton(name, parent, {0.5f, 0.5f}, pos, kButtonSize, text, color, 40);
}

}  // namespace

void BuildTitleScene() {
  // The arena's town behind the controls, seen from an avenue south of the central park.
  arena_content::BuildTownScenery();
  GameObject* cam = GameObject::Create("MainCamera");
  cam->set_tag("MainCamera");
  cam->AddComponent<Camera>();
  cam->transform().SetPosition(kEye);
  auto* backdrop = cam->AddComponent<TitleBackdrop>();
  backdrop->lookAt = kLookAt;
  cam->transform().LookAt(kLookAt);

  // A zombie of the first skin, in front of the camera, turned to face it.
  GameObject* zombie = GameObject::Create("TitleZombie", &cam->transform());
  auto* figure = zombie->AddComponent<Figure>();
  figure->wardrobe = arena_content::CreatureWardrobe(0);
  figure->skin = 1;
  figure->faceCamera = true;
  backdrop->zombie = zombie;

  GameObject* canvasObj = GameObject::Create("Canvas");
  auto* canvas = canvasObj->AddComponent<Canvas>();
  canvas->referenceResolution = {1280, 720};
  canvas->screenMatchMode = Canvas::ScreenMatchMode::Shrink;  // fits portrait windows too
  Transform* root = &canvasObj->transform();
  auto* menu = canvasObj->AddComponent<TitleMenu>();

  // A band of shade behind the name and the controls, so they read over any part of the town.
  GameObject* back = scene_ui::Widget("Backdrop", root, {0.5f, 0.5f}, {0, 20}, {520, 700});
  auto* backImage = back->AddComponent<Image>();
  backImage->color = kShade;
  backImage->raycastTarget = false;
  back->AddComponent<SpriteShape>()->shape = SpriteShape::Shape::Rounded;

  Text* title =
      scene_ui::Widget("Title", root, {0.5f, 0.5f}, {0, 220}, {900, 140})->AddComponent<Text>();
  title->text = "HORDE TOWN";
  title->fontSize = 96;
  title->color = kTitleColor;
  title->alignment = TextAnchor::MiddleCenter;

  MakeButton("ButtonArena", root, {0, 40}, "ARENA", kArenaColor)
      ->onClick.AddListener(menu, &TitleMenu::Arena);
  MakeButton("ButtonCampaign", root, {0, 40 - kButtonGap}, "CAMPAIGN", kCampaignColor)
      ->onClick.AddListener(menu, &TitleMenu::Campaign);
  MakeButton("ButtonQuit", root, {0, 40 - 2 * kButtonGap}, "QUIT", kQuitColor)
      ->onClick.AddListener(menu, &TitleMenu::Quit);
}

}  // namespace title_content

void RegisterTitleScene(Engine& engine) {
  engine.RegisterScene("title", [] { title_content::BuildTitleScene(); });
}

}  // namespace ht
