#include "content/title_scene.hpp"

#include <string>

#include "arena/disable_object_timer.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/ui.hpp"

namespace ht {

void TitleMenu::Arena() { SceneManager::LoadScene("arena"); }

void TitleMenu::Campaign() {
  if (GameObject* note = ComingSoon.get()) {
    if (auto* timer = note->GetComponent<DisableObjectTimer>()) {
      timer->TimerDisable = ComingSoonSeconds;
      timer->ShowObject();
    } else {
      note->SetActive(true);
    }
  }
}

void TitleMenu::Quit() { QuitEvent.Invoke(); }

namespace title_content {
namespace {

// Values of the title screen, in reference pixels (1280 x 720).
const Color kBackdrop{0.10f, 0.13f, 0.17f, 1};
const Color kTitleColor{0.55f, 0.90f, 0.35f, 1};
const Color kArenaColor{0.22f, 0.72f, 0.30f, 1};
const Color kCampaignColor{0.20f, 0.45f, 0.90f, 1};
const Color kQuitColor{0.45f, 0.45f, 0.50f, 1};
const Color kNoteColor{0, 0, 0, 0.6f};
const Vector2 kButtonSize{360, 90};
constexpr float kButtonGap = 110;  // centre to centre

GameObject* Widget(const std::string& name, Transform* parent, Vector2 pos, Vector2 size) {
  GameObject* o = GameObject::Create(name, parent);
  auto* rt = o->AddComponent<RectTransform>();
  rt->SetAnchor({0.5f, 0.5f});
  rt->anchoredPosition = pos;
  rt->sizeDelta = size;
  return o;
}

Text* Caption(Transform* parent, const std::string& text, int fontSize, Color color) {
  GameObject* o = GameObject::Create("Label", parent);
  o->AddComponent<RectTransform>()->Stretch();
  auto* t = o->AddComponent<Text>();
  t->text = text;
  t->fontSize = fontSize;
  t->color = color;
  t->alignment = TextAnchor::MiddleCenter;
  return t;
}

Button* MakeButton(const std::string& name, Transform* parent, Vector2 pos, const std::string& text,
                   Color color) {
  GameObject* o = Widget(name, parent, pos, kButtonSize);
  o->AddComponent<Image>()->color = color;
  auto* b = o->AddComponent<Button>();
  Caption(&o->transform(), text, 40, Color::white());
  return b;
}

}  // namespace

void BuildTitleScene() {
  // A camera so the renderer clears to the title's colour; there is no world to look at.
  GameObject* cam = GameObject::Create("MainCamera");
  cam->set_tag("MainCamera");
  cam->AddComponent<Camera>()->backgroundColor = kBackdrop;

  GameObject* canvasObj = GameObject::Create("Canvas");
  canvasObj->AddComponent<Canvas>()->referenceResolution = {1280, 720};
  Transform* root = &canvasObj->transform();
  auto* menu = canvasObj->AddComponent<TitleMenu>();

  GameObject* back = GameObject::Create("Backdrop", root);
  back->AddComponent<RectTransform>()->Stretch();
  auto* backImage = back->AddComponent<Image>();
  backImage->color = kBackdrop;
  backImage->raycastTarget = false;

  Text* title = Widget("Title", root, {0, 220}, {900, 140})->AddComponent<Text>();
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

  // The note lies over the lower edge, clear of the buttons, and lets clicks through.
  GameObject* note = Widget("ComingSoon", root, {0, -320}, {520, 60});
  auto* noteImage = note->AddComponent<Image>();
  noteImage->color = kNoteColor;
  noteImage->raycastTarget = false;
  Caption(&note->transform(), "Campaign: coming soon", 32, Color::white());
  note->AddComponent<DisableObjectTimer>();
  note->SetActive(false);
  menu->ComingSoon = note;
}

}  // namespace title_content

void RegisterTitleScene(Engine& engine) {
  engine.RegisterScene("title", [] { title_content::BuildTitleScene(); });
}

}  // namespace ht
