#include "content/title_scene.hpp"

#include <string>

#include "content/campaign_menu.hpp"
#include "content/ui_builders.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/ui.hpp"

namespace ht {

void TitleMenu::Arena() { SceneManager::LoadScene("arena"); }

void TitleMenu::Campaign() { SceneManager::LoadScene(campaign_content::kMenuScene); }

void TitleMenu::Quit() { Engine::current().RequestQuit(); }

namespace title_content {
namespace {

// Values of the title screen, in reference pixels (1280 x 720).
const Color kBackdrop{0.10f, 0.13f, 0.17f, 1};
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
  // A camera so the renderer clears to the title's colour; there is no world to look at.
  GameObject* cam = GameObject::Create("MainCamera");
  cam->set_tag("MainCamera");
  cam->AddComponent<Camera>()->backgroundColor = kBackdrop;

  GameObject* canvasObj = GameObject::Create("Canvas");
  auto* canvas = canvasObj->AddComponent<Canvas>();
  canvas->referenceResolution = {1280, 720};
  canvas->screenMatchMode = Canvas::ScreenMatchMode::Shrink;  // fits portrait windows too
  Transform* root = &canvasObj->transform();
  auto* menu = canvasObj->AddComponent<TitleMenu>();

  GameObject* back = GameObject::Create("Backdrop", root);
  back->AddComponent<RectTransform>()->Stretch();
  auto* backImage = back->AddComponent<Image>();
  backImage->color = kBackdrop;
  backImage->raycastTarget = false;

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
