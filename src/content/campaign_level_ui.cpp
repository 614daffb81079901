#include "content/campaign_level_ui.hpp"

#include <fmt/format.h>

#include <string>

#include "campaign/btn_lock.hpp"
#include "campaign/game_manage.hpp"
#include "campaign/player.hpp"
#include "campaign/progress.hpp"
#include "content/campaign_level.hpp"
#include "content/campaign_level_tables.hpp"
#include "content/campaign_menu.hpp"
#include "content/campaign_palette.hpp"
#include "content/ui_builders.hpp"
#include "platform/engine.hpp"
#include "platform/joystick.hpp"
#include "platform/render/looks.hpp"
#include "platform/ui/ui.hpp"

namespace ht::campaign_content {

using campaign::gameManage;
using scene_ui::Caption;
using scene_ui::FullScreen;
using scene_ui::Label;
using scene_ui::MakeButton;
using scene_ui::Panel;
using scene_ui::Widget;

// ---------------------------------------------------------------------------------------------
// Small screen components

void StackRows::LateUpdate() {
  float y = 0;
  for (Transform* child : transform().children()) {
    if (!child->gameObject().activeSelf()) continue;
    if (auto* rt = child->gameObject().GetComponent<RectTransform>()) {
      if (rt->anchoredPosition.y != y) rt->anchoredPosition.y = y;
      y -= rowHeight;
    }
  }
}

void HideWhenShown::OnEnable() { until_ = Time::time() + seconds; }

void HideWhenShown::Update() {
  if (Time::time() >= until_) gameObject().SetActive(false);
}

void ShowAlong::OnEnable() {
  if (GameObject* o = other.get()) o->SetActive(true);
}

void ShowAlong::OnDisable() {
  if (GameObject* o = other.get()) o->SetActive(false);
}

void WinPanelHeading::OnEnable() {
  // A level that ends on this panel with rivals still standing ran out of time.
  const gameManage* gm = gameManage::instance.get();
  const bool timeUpNow = gm && gm->enemyCountTemp > 0;
  if (GameObject* c = cleared.get()) c->SetActive(!timeUpNow);
  if (GameObject* t = timeUp.get()) t->SetActive(timeUpNow);
}

void ProgressLine::OnEnable() {
  Text* t = text.get();
  if (!t) return;
  // Read only; the level's start is what turns a missing level into 1 and stores it.
  const int level = std::max(1, PlayerPrefs::GetInt(campaign::keys::level));
  t->text =
      fmt::format("LEVEL {}   ·   {} COINS", level, PlayerPrefs::GetInt(campaign::keys::coin));
}

// ---------------------------------------------------------------------------------------------
// The level's flow

void LevelFlow::NextLevel() {
  if (gameManage* gm = gameManage::instance.get()) gm->btnNext();
  // A fresh scene and a fresh leader; the controller comes along and is bound to them.
  SceneManager::LoadScene("game");
}

void LevelFlow::Restart() {
  if (gameManage* gm = gameManage::instance.get()) gm->btnRestart();
  SceneManager::LoadScene("game");
}

void LevelFlow::ToMenu() {
  if (gameManage* gm = gameManage::instance.get()) gm->btnMain();
  // The menu starts the campaign over: the controller and whatever it was doing end here, and
  // the next level is set up afresh from the store.
  Engine::current().RestartMode(kMenuScene);
}

void LevelFlow::RestartFromPause() {
  Resume();
  // Mid-level, the running controller would carry its countdown and waits into the new scene:
  // the level starts over with a fresh one.
  Engine::current().RestartMode("game");
}

void LevelFlow::Pause() {
  gameManage* gm = gameManage::instance.get();
  if (paused_ || !gm || !gm->StartRound) return;
  gm->btnPause();
  paused_ = true;
  if (GameObject* p = PausePanel.get()) p->SetActive(true);
}

void LevelFlow::Resume() {
  if (!paused_) return;
  if (gameManage* gm = gameManage::instance.get()) gm->btnResume();
  paused_ = false;
  if (GameObject* p = PausePanel.get()) p->SetActive(false);
}

void LevelFlow::Update() {
  const gameManage* gm = gameManage::instance.get();
  const bool running = gm && gm->StartRound;
  if (paused_ && !running) Resume();  // a level that ended takes its pause with it
  const bool offered = running && !paused_;
  if (GameObject* b = PauseButton.get(); b && b->activeSelf() != offered) b->SetActive(offered);
  if (Input::GetKeyDown(Key::Escape)) {
    if (paused_)
      Resume();
    else if (running)
      Pause();
  } else if (Input::FocusLost() && running) {
    Pause();
  }
}

// ---------------------------------------------------------------------------------------------
// The canvas

namespace {

using namespace palette;
const Color kBlue{0.20f, 0.45f, 0.90f, 1};

/// A skill button with its cool-down overlay over it; returns the overlay.
campaign::btnLock* SkillButton(Transform* parent, const char* name, Vector2 pos, const char* text,
                               Color color) {
  Button* b = MakeButton(name, parent, kBottomRight, pos, {150, 150}, text, color, 24);
  GameObject* cover = FullScreen("Cooldown", &b->transform());
  auto* image = cover->AddComponent<Image>();
  image->color = {0, 0, 0, 0.6f};
  image->fillMethod = Image::FillMethod::Vertical;
  image->fillOrigin = Image::FillOrigin::Bottom;
  image->raycastTarget = false;  // a press during the cool-down still reaches the button
  image->set_fillAmount(0);
  auto* lock = b->gameObject().AddComponent<campaign::btnLock>();
  lock->lockShow = image;
  return lock;
}

/// The in-level screen; returns its joystick, bound to the player's leader.
Joystick* BuildInLevel(gameManage& gm, Transform* root, LevelFlow& flow, campaign::player& leader) {
  GameObject* game = FullScreen("GameUI", root);
  Transform* g = &game->transform();
  gm.GameUI = game;

  // The stick first, so every control drawn after it lies on top; it goes with the screen.
  GameObject* stick = Widget("JoyStick", g, kBottomLeft, {60, 60}, {220, 220});
  auto* ring = stick->AddComponent<Image>();
  ring->sprite = "joystick_base";
  ring->gameObject().AddComponent<SpriteShape>()->shape = SpriteShape::Shape::Ring;
  ring->color = {1, 1, 1, 0.35f};
  ring->raycastTarget = false;
  auto* joystick = stick->AddComponent<Joystick>();
  joystick->restHint = ring;
  joystick->target = &leader.transform();
  joystick->MoveSpeed = kPlayerSpeed * PlayerPace();
  leader.etc = joystick;

  Panel("TimeBack", g, kTop, {0, -14}, {170, 70}, kPanel);
  gm.TextTime = Label("TextTime", g, kTop, {0, -14}, {170, 70}, "120", 46);
  Button* pause = MakeButton("ButtonPause", g, kTop, {130, -14}, {66, 66}, "II", kPanel, 30);
  pause->onClick.AddListener(&flow, &LevelFlow::Pause);
  flow.PauseButton = &pause->gameObject();

  Panel("TitleBack", g, kTopLeft, {16, -14}, {420, 58}, kPanel);
  gm.levelText = Label("levelText", g, kTopLeft, {30, -14}, {400, 58}, "", 28, Color::white(),
                       TextAnchor::MiddleLeft);

  Panel("CoinBack", g, kTopRight, {-16, -14}, {200, 58}, kPanel);
  Image* coin = Panel("CoinIcon", g, kTopRight, {-160, -23}, {40, 40}, kGold);
  coin->gameObject().AddComponent<SpriteShape>()->shape = SpriteShape::Shape::Disc;
  gm.coinText = Label("coinText", g, kTopRight, {-30, -14}, {120, 58}, "0", 32, kGold,
                      TextAnchor::MiddleRight);

  // The rivals' names down the right side; the controller copies the hidden template per rival.
  GameObject* list = Widget("RivalList", g, kTopRight, {-16, -90}, {320, 300});
  list->AddComponent<StackRows>()->rowHeight = 34;
  Text* entry = Label("nameInUI", &list->transform(), kTopRight, {0, 0}, {320, 32}, "", 22,
                      Color::white(), TextAnchor::MiddleRight);
  entry->gameObject().SetActive(false);
  gm.nameInUI = &entry->gameObject();

  Text* shown = Label("showText", g, kTop, {0, -110}, {900, 80}, "", 34, Color::white());
  shown->gameObject().SetActive(false);
  gm.showText = shown;

  // Between the stick and the skill buttons, so no hint hides a control.
  auto hint = [&](const char* name, Vector2 pos, const char* text) {
    Image* back = Panel(name, g, kCentre, pos, {620, 60}, kPanel);
    Caption(&back->transform(), text, 22, Color::white());
    back->gameObject().AddComponent<HideWhenShown>()->seconds = 6;
    back->gameObject().SetActive(false);
    return &back->gameObject();
  };
  gm.controlTis = hint("controlTis", {-30, -170}, "Drag anywhere to lead your horde");
  gm.playTis = hint("playTis", {-30, -240}, "Touch civilians to turn them, then beat every rival");

  campaign::btnLock* heal = SkillButton(g, "ButtonRecover", {-196, 30}, "HEAL", kGreen);
  heal->GetComponent<Button>()->onClick.AddListener(&gm, &gameManage::btnRecover, heal);
  campaign::btnLock* add = SkillButton(g, "ButtonAddZombie", {-30, 30}, "+1", kBlue);
  add->GetComponent<Button>()->onClick.AddListener(&gm, &gameManage::btnAddZombie, add);
  game->SetActive(false);
  return joystick;
}

/// The selection between levels: one entry per kind (its name, skill and stats, with its model
/// in front of the camera), the arrows, play, and the way back to the title.
void BuildBetweenLevels(gameManage& gm, Transform* root, Transform* camera, LevelFlow& flow) {
  GameObject* main = FullScreen("MainUI", root);
  Transform* m = &main->transform();
  gm.MainUI = main;
  Label("CampaignTitle", m, kTop, {0, -24}, {900, 80}, "CAMPAIGN", 56, kGold);
  Text* progress = Label("Progress", m, kTop, {0, -100}, {900, 50}, "", 30, Color::white());
  main->AddComponent<ProgressLine>()->text = progress;

  GameObject* stand = GameObject::Create("KindPreviews", camera);
  stand->transform().SetLocalPosition({0, 0.4f, 7});  // above the card, in the middle
  gm.ZombieSet.clear();
  for (int k = 0; k < kZombieKinds; ++k) {
    const ZombieKind& kind = kKinds[static_cast<size_t>(k)];
    Image* card = Panel("Kind" + std::to_string(k), m, kBottom, {0, 170}, {620, 150}, kPanel);
    Transform* c = &card->transform();
    Label("KindTitle", c, kTop, {0, -8}, {600, 44}, kind.title, 36, kGold);
    Label("KindSkill", c, kTop, {0, -54}, {600, 40}, kind.skill, 20, Color::white());
    Label("KindStats", c, kTop, {0, -100}, {600, 36},
          fmt::format("LIFE {:.0f}   ATTACK {:.0f}   SPEED {:.1f}", kind.HP, kind.atkCount,
                      kind.speed),
          22, {0.75f, 0.9f, 0.75f, 1});
    GameObject* model = GameObject::Create("KindModel" + std::to_string(k), &stand->transform());
    auto* figure = model->AddComponent<Figure>();
    figure->wardrobe = KindWardrobe(k);
    figure->scale = kind.scale;
    figure->faceCamera = true;
    // Hidden till its entry is shown: a controller kept from the last level picks the entry
    // while this scene is still being built, before the entry could tell its model.
    model->SetActive(false);
    card->gameObject().AddComponent<ShowAlong>()->other = model;
    gameManage::ZombieSettings entry;
    entry.ZomibeObject = &card->gameObject();
    gm.ZombieSet.push_back(entry);
  }
  MakeButton("ButtonKindPrev", m, kBottom, {-380, 205}, {84, 84}, "<", kPanel, 44)
      ->onClick.AddListener(&gm, &gameManage::NextZombie, -1);
  MakeButton("ButtonKindNext", m, kBottom, {380, 205}, {84, 84}, ">", kPanel, 44)
      ->onClick.AddListener(&gm, &gameManage::NextZombie, 1);
  MakeButton("ButtonPlay", m, kBottom, {0, 40}, {300, 100}, "PLAY", kGreen, 44)
      ->onClick.AddListener(&gm, &gameManage::StartGame);
  MakeButton("ButtonMenu", m, kTopLeft, {20, -20}, {160, 56}, "MENU", kGrey, 22)
      ->onClick.AddListener(&flow, &LevelFlow::ToMenu);
}

/// A panel over everything, with a shade that takes every click: only its own controls work,
/// so the selection behind it cannot start a level on the old scene's leader.
Transform* ModalPanel(const char* name, Transform* root, Vector2 size) {
  GameObject* o = FullScreen(name, root);
  Panel("Shade", &o->transform(), kCentre, {0, 0}, {4000, 4000}, kShade, true);
  Panel("Back", &o->transform(), kCentre, {0, 0}, size, kPanel, true);
  o->SetActive(false);
  return &o->transform();
}

void BuildPanels(gameManage& gm, Transform* root, LevelFlow& flow) {
  Transform* win = ModalPanel("gameWinUI", root, {640, 380});
  gm.gameWinUI = &win->gameObject();
  auto* heading = win->gameObject().AddComponent<WinPanelHeading>();
  heading->cleared =
      &Label("Cleared", win, kCentre, {0, 120}, {600, 80}, "LEVEL CLEARED", 50, kGold)
           ->gameObject();
  heading->timeUp =
      &Label("TimeUp", win, kCentre, {0, 120}, {600, 80}, "TIME'S UP", 50, kRed)->gameObject();
  heading->timeUp->SetActive(false);
  gm.rewardText = Label("rewardText", win, kCentre, {0, 30}, {600, 70}, "", 44, kGold);
  MakeButton("ButtonNext", win, kCentre, {120, -110}, {220, 80}, "NEXT", kGreen, 32)
      ->onClick.AddListener(&flow, &LevelFlow::NextLevel);
  MakeButton("ButtonWinMenu", win, kCentre, {-120, -110}, {220, 80}, "MENU", kGrey, 28)
      ->onClick.AddListener(&flow, &LevelFlow::ToMenu);

  Transform* lose = ModalPanel("gameLoseUI", root, {640, 340});
  gm.gameLoseUI = &lose->gameObject();
  Label("Lost", lose, kCentre, {0, 90}, {600, 80}, "YOUR HORDE IS GONE", 46, kRed);
  MakeButton("ButtonRestart", lose, kCentre, {120, -80}, {220, 80}, "RETRY", kGreen, 32)
      ->onClick.AddListener(&flow, &LevelFlow::Restart);
  MakeButton("ButtonLoseMenu", lose, kCentre, {-120, -80}, {220, 80}, "MENU", kGrey, 28)
      ->onClick.AddListener(&flow, &LevelFlow::ToMenu);

  Transform* pause = ModalPanel("PausePanel", root, {480, 440});
  Label("Paused", pause, kCentre, {0, 160}, {440, 70}, "PAUSED", 48, Color::white());
  MakeButton("ButtonResume", pause, kCentre, {0, 65}, {300, 76}, "RESUME", kGreen, 32)
      ->onClick.AddListener(&flow, &LevelFlow::Resume);
  MakeButton("ButtonPauseRestart", pause, kCentre, {0, -25}, {300, 76}, "RESTART", kBlue, 28)
      ->onClick.AddListener(&flow, &LevelFlow::RestartFromPause);
  MakeButton("ButtonPauseMenu", pause, kCentre, {0, -115}, {300, 76}, "MAIN MENU", kGrey, 28)
      ->onClick.AddListener(&flow, &LevelFlow::ToMenu);
  flow.PausePanel = &pause->gameObject();
}

}  // namespace

Joystick* BuildLevelScreens(gameManage& gm, campaign::player& leader, Transform* camera) {
  GameObject* canvasObj = GameObject::Create("Canvas");
  auto* canvas = canvasObj->AddComponent<Canvas>();
  canvas->screenMatchMode = Canvas::ScreenMatchMode::Shrink;
  canvas->referenceResolution = {1280, 720};
  Transform* root = &canvasObj->transform();
  auto* flow = canvasObj->AddComponent<LevelFlow>();

  Joystick* joystick = BuildInLevel(gm, root, *flow, leader);

  BuildBetweenLevels(gm, root, camera, *flow);
  BuildPanels(gm, root, *flow);
  return joystick;
}

}  // namespace ht::campaign_content
