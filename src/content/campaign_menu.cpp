#include "content/campaign_menu.hpp"

#include <algorithm>
#include <string>

#include "campaign/progress.hpp"
#include "content/campaign_level.hpp"
#include "content/campaign_level_ui.hpp"
#include "content/campaign_palette.hpp"
#include "content/ui_builders.hpp"
#include "menu/main_manage.hpp"
#include "platform/audio/audio.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/portable_math.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/looks.hpp"
#include "platform/render/screen.hpp"
#include "platform/ui/slider.hpp"
#include "platform/ui/ui.hpp"

namespace ht {
namespace campaign_content {

using menu::mainManage;
using scene_ui::Caption;
using scene_ui::FullScreen;
using scene_ui::Label;
using scene_ui::MakeButton;
using scene_ui::Panel;
using scene_ui::Widget;

float PlayerPace() {
  return 1 + kSpeedPerLevel * static_cast<float>(PlayerPrefs::GetInt(campaign::keys::speedLevel));
}

namespace {

using namespace palette;
const Color kBackdrop{0.12f, 0.15f, 0.20f, 1};
const Color kBar{0.20f, 0.22f, 0.26f, 1};
const Vector2 kRight{1, 0.5f};

/// The stand, in world units, and the way the camera looks at it: from the front, a little
/// above.
const Vector3 kStand{0, 0, 0};
const Vector3 kViewFrom{0, 0.7f, 5.8f};

/// The menu's own controls that are not the controller's: back to the title, and the control
/// that hides the short-of-coins notice. A purchase is heard.
class MenuFlow : public Component {
 public:
  Ref<GameObject> noMoney;
  void ToTitle() { SceneManager::LoadScene("title"); }
  void HideNoMoney() {
    if (GameObject* n = noMoney.get()) n->SetActive(false);
  }
};

/// Plays the coin clip whenever its object is switched on: the confirmation of a purchase,
/// which the controller switches off and on again for every one.
class PurchaseSound : public Component {
 public:
  void OnEnable() override {
    AudioSystem& audio = AudioSystem::Get();
    const auto clip = audio.Find("sounds/coin");
    if (!clip) return;
    AudioSource* src = GetComponent<AudioSource>();
    if (!src) {
      src = gameObject().AddComponent<AudioSource>();
      src->playOnAwake = false;
    }
    if (src->isActiveAndEnabled()) src->PlayOneShot(clip);
  }
};

/// One upgrade row: its name, its level as a slider, its price group (coin and price) and the
/// button that buys it. Returns the price text; its parent is the group.
Text* UpgradeRow(Transform* panel, const char* what, const char* control, float y, Button*& button,
                 Slider*& slider) {
  Label(std::string(what) + "Name", panel, kCentre, {-195, y}, {100, 50}, what, 26, Color::white(),
        TextAnchor::MiddleLeft);
  GameObject* bar = Widget(std::string(what) + "Slider", panel, kCentre, {-60, y}, {150, 18});
  auto* back = bar->AddComponent<Image>();
  back->color = kBar;
  back->raycastTarget = false;
  GameObject* fill = FullScreen("Fill", &bar->transform());
  auto* fillImage = fill->AddComponent<Image>();
  fillImage->color = kGreen;
  fillImage->raycastTarget = false;
  slider = bar->AddComponent<Slider>();
  slider->fillRect = fill->GetComponent<RectTransform>();

  GameObject* group = Widget(std::string(what) + "Price", panel, kCentre, {75, y}, {90, 50});
  Image* coin = Panel("Coin", &group->transform(), {0, 0.5f}, {0, 0}, {26, 26}, kGold);
  coin->gameObject().AddComponent<SpriteShape>()->shape = SpriteShape::Shape::Disc;
  Text* price = Label("Price", &group->transform(), {1, 0.5f}, {0, 0}, {60, 50}, "0", 24, kGold,
                      TextAnchor::MiddleLeft);
  button = MakeButton(control, panel, kCentre, {180, y}, {110, 70}, "BUY", kGreen, 26);
  return price;
}

}  // namespace

mainManage* BuildMenu() {
  RegisterLevelTemplates();

  GameObject* cam = GameObject::Create("MainCamera");
  cam->set_tag("MainCamera");
  auto* camera = cam->AddComponent<Camera>();
  camera->backgroundColor = kBackdrop;

  // The stand: a low disc the model stands on, and the point it is told to keep to.
  GameObject* stand = GameObject::Create("createPoint");
  stand->transform().SetPosition(kStand);
  stand->transform().SetRotation(Quaternion::Euler(0, 25, 0));  // turned a little to the eye
  auto* disc = stand->AddComponent<ShapeLook>();
  disc->mesh = ShapeLook::Mesh::Cylinder;
  disc->offset = {0, 0.05f, 0};
  disc->size = {2.2f, 0.1f, 2.2f};
  disc->color = {0.35f, 0.38f, 0.42f, 1};
  GameObject* keep = GameObject::Create("target");
  keep->transform().SetPosition(kStand);

  GameObject* canvasObj = GameObject::Create("Canvas");
  auto* canvas = canvasObj->AddComponent<Canvas>();
  canvas->screenMatchMode = Canvas::ScreenMatchMode::Shrink;
  canvas->referenceResolution = {1280, 720};
  Transform* root = &canvasObj->transform();
  auto* flow = canvasObj->AddComponent<MenuFlow>();

  GameObject* mgr = GameObject::Create("mainManage");
  auto* m = mgr->AddComponent<mainManage>();
  m->createPoint = stand;
  m->target = keep;
  for (int k = 0; k < kZombieKinds; ++k) {
    m->zombieObj.push_back(KindTemplate(k));
    m->skillStr.emplace_back(kKinds[static_cast<size_t>(k)].skill);
    m->zombieUnlockLevel.push_back(kUnlockLevel[static_cast<size_t>(k)]);
    m->zombieXS.push_back(kPriceFactor[static_cast<size_t>(k)]);
  }

  // Top: back to the title, the heading, the coins.
  MakeButton("ButtonMenuTitle", root, kTopLeft, {20, -20}, {160, 56}, "TITLE", kGrey, 22)
      ->onClick.AddListener(flow, &MenuFlow::ToTitle);
  Label("MenuHeading", root, kTop, {0, -16}, {560, 70}, "CAMPAIGN", 54, kGold);
  Text* progress = Label("MenuProgress", root, kTop, {0, -84}, {560, 40}, "", 26, Color::white());
  canvasObj->AddComponent<ProgressLine>()->text = progress;
  Panel("CoinBack", root, kTopRight, {-16, -14}, {220, 58}, kPanel);
  Image* coin = Panel("CoinIcon", root, kTopRight, {-180, -23}, {40, 40}, kGold);
  coin->gameObject().AddComponent<SpriteShape>()->shape = SpriteShape::Shape::Disc;
  m->coinText = Label("coinText", root, kTopRight, {-30, -14}, {140, 58}, "0", 32, kGold,
                      TextAnchor::MiddleRight);
  Text* done = Label("succesText", root, kTop, {0, -130}, {600, 56}, "", 34, kGold);
  done->gameObject().AddComponent<HideWhenShown>()->seconds = kSuccessSeconds;
  done->gameObject().AddComponent<PurchaseSound>();
  done->gameObject().SetActive(false);
  m->succesText = done;

  // Left: the kind browser round the model on the stand.
  MakeButton("ButtonKindPrevious", root, kBottomLeft, {60, 340}, {84, 84}, "<", kPanel, 44)
      ->onClick.AddListener(m, &mainManage::btnPrevious);
  MakeButton("ButtonKindNext", root, kBottomLeft, {560, 340}, {84, 84}, ">", kPanel, 44)
      ->onClick.AddListener(m, &mainManage::btnNext);
  Text* kindName = Label("KindName", root, kBottomLeft, {150, 192}, {404, 50}, "", 36, kGold);
  canvasObj->AddComponent<KindTitle>()->Bind(m, kindName);
  // Where the model shows: left of the upgrade panel, between its name and the heading.
  GameObject* area = GameObject::Create("StandArea", root);
  auto* areaRect = area->AddComponent<RectTransform>();
  areaRect->anchorMin = {0, 0};
  areaRect->anchorMax = {0.55f, 1};
  areaRect->sizeDelta = {0, -380};  // 250 off the bottom, 130 off the top
  areaRect->anchoredPosition = {0, 60};
  auto* view = cam->AddComponent<StandView>();
  view->area = areaRect;
  view->stand = kStand;
  Panel("SkillBack", root, kBottom, {0, 140}, {1180, 48}, kPanel);
  m->skillText = Label("skillText", root, kBottom, {0, 140}, {1160, 48}, "", 22, Color::white());

  // Right: the upgrades of an unlocked kind, or its lock notice in the same place.
  Image* props = Panel("propertyUI", root, kRight, {-30, 40}, {500, 330}, kPanel);
  Transform* p = &props->transform();
  Button* life = nullptr;
  Button* attack = nullptr;
  Button* speed = nullptr;
  Slider* lifeBar = nullptr;
  Slider* atkBar = nullptr;
  Slider* speedBar = nullptr;
  m->pieceTextLife = UpgradeRow(p, "LIFE", "ButtonUpgradeLife", 100, life, lifeBar);
  m->pieceTextAtk = UpgradeRow(p, "ATTACK", "ButtonUpgradeAtk", 0, attack, atkBar);
  m->pieceTextSpeed = UpgradeRow(p, "SPEED", "ButtonUpgradeSpeed", -100, speed, speedBar);
  life->onClick.AddListener(m, &mainManage::btnUpgradeLife);
  attack->onClick.AddListener(m, &mainManage::btnUpgradeAtk);
  speed->onClick.AddListener(m, &mainManage::btnUpgradeSpeed);
  m->lifeSlider = lifeBar;
  m->atkSlider = atkBar;
  m->speedSlider = speedBar;
  m->propertyUI = &props->gameObject();

  Image* lock = Panel("lockText", root, kRight, {-30, 40}, {500, 330}, kPanel);
  Label("Locked", &lock->transform(), kCentre, {0, 50}, {460, 70}, "LOCKED", 48, kRed);
  m->unlockText =
      Label("unlockText", &lock->transform(), kCentre, {0, -30}, {480, 50}, "", 24, Color::white());
  lock->gameObject().SetActive(false);
  m->lockText = &lock->gameObject();

  MakeButton("ButtonMenuPlay", root, kBottom, {0, 30}, {300, 96}, "PLAY", kGreen, 44)
      ->onClick.AddListener(m, &mainManage::btnPlay);

  // The short-of-coins notice: over everything, its shade takes every click but its own.
  GameObject* broke = FullScreen("noMoneyUI", root);
  Panel("Shade", &broke->transform(), kCentre, {0, 0}, {4000, 4000}, kShade, true);
  Panel("Back", &broke->transform(), kCentre, {0, 0}, {560, 300}, kPanel, true);
  Label("NoMoney", &broke->transform(), kCentre, {0, 80}, {520, 60}, "NOT ENOUGH COINS", 40, kRed);
  Label("NoMoneyHint", &broke->transform(), kCentre, {0, 20}, {520, 40},
        "Beat rivals in the levels to earn more", 22, Color::white());
  MakeButton("ButtonNoMoneyOk", &broke->transform(), kCentre, {0, -80}, {220, 70}, "OK", kGreen, 30)
      ->onClick.AddListener(flow, &MenuFlow::HideNoMoney);
  broke->SetActive(false);
  m->noMoneyUI = broke;
  flow->noMoney = broke;
  return m;
}

// ---------------------------------------------------------------------------------------------

void StandView::LateUpdate() {
  const RectTransform* a = area.get();
  const Camera* cam = GetComponent<Camera>();
  const float sw = static_cast<float>(Screen::width()), sh = static_cast<float>(Screen::height());
  if (!a || !cam || sw <= 0 || sh <= 0) return;
  const Rect r = a->GetScreenRect();  // pixels, y from the top
  if (r.width <= 0 || r.height <= 0) return;
  // The model's height on the screen: most of the area, and no wider than it allows.
  const float pixels = std::min(r.height, r.width * 1.4f) * 0.8f;
  const float t = pmath::Tan(cam->fieldOfView * 0.5f * Mathf::Deg2Rad);
  const float distance = std::clamp(modelHeight * sh / (2 * t * pixels), 3.0f, 40.0f);
  // The area's middle in normalised device coordinates (-1..1, y up).
  const float nx = (r.x + r.width * 0.5f) / sw * 2 - 1;
  const float ny = 1 - (r.y + r.height * 0.5f) / sh * 2;
  const Vector3 centre = stand + Vector3(0, modelHeight * 0.5f, 0);
  const Vector3 back = kViewFrom.normalized();
  transform().SetRotation(Quaternion::LookRotation(-back));
  // Sideways and up from the eye's own axes, so the centre keeps its depth.
  const Vector3 eye = centre + back * distance -
                      transform().right() * (nx * distance * t * cam->aspect()) -
                      transform().up() * (ny * distance * t);
  if (!(transform().position() == eye)) transform().SetPosition(eye);
}

void KindTitle::Bind(mainManage* m, Text* t) {
  menu_ = m;
  text_ = t;
}

void KindTitle::LateUpdate() {
  const mainManage* m = menu_.get();
  Text* t = text_.get();
  if (!m || !t || m->zombieNum == shown_) return;
  shown_ = m->zombieNum;
  if (shown_ >= 0 && shown_ < kZombieKinds) t->text = kKinds[static_cast<size_t>(shown_)].title;
}

}  // namespace campaign_content

void RegisterCampaignMenuScene(Engine& engine) {
  engine.RegisterScene(
      campaign_content::kMenuScene, [] { campaign_content::BuildMenu(); }, "campaign");
}

}  // namespace ht
