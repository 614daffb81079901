#include "content/arena_feedback.hpp"

#include <algorithm>
#include <cmath>

#include "arena/agent_controller.hpp"
#include "arena/game_manager.hpp"
#include "content/ui_builders.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/portable_math.hpp"
#include "platform/render/looks.hpp"
#include "platform/ui/ui.hpp"

namespace ht::arena_content {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kBounceHeight = 0.28f;  // share of the figure's size at the top of a bounce
constexpr int kPopPool = 24;            // more than a crowd converts in one pop's life on screen
const Color kGold{0.95f, 0.72f, 0.15f, 1};
const Color kDarkText{0.10f, 0.08f, 0.04f, 1};

/// 0 → 1 as `seconds` pass from `start`; above 1 once over.
float Progress(float now, float start, float seconds) { return (now - start) / seconds; }

void SetScale(Component* c, float s) {
  if (c) c->transform().SetLocalScale({s, s, 1});
}

GameManager::TeamSetting* TeamOf(int team) {
  GameManager* gm = GameManager::instance.get();
  if (!gm || team < 0 || team >= static_cast<int>(gm->TeamSettings.size())) return nullptr;
  return &gm->TeamSettings[static_cast<size_t>(team)];
}

}  // namespace

float ArenaFeedback::BounceScale(float u) {
  if (u <= 0 || u >= 1) return 1;
  // One full swing that dies away: up to about +0.2 early, a small dip, then rest.
  return 1 + kBounceHeight * pmath::Sin(2 * kPi * u) * (1 - u);
}

std::string ArenaFeedback::Ordinal(int place) {
  const int tens = place % 100;
  const char* suffix = "th";
  if (tens < 11 || tens > 13) {
    if (place % 10 == 1) suffix = "st";
    if (place % 10 == 2) suffix = "nd";
    if (place % 10 == 3) suffix = "rd";
  }
  return std::to_string(place) + suffix;
}

std::string ArenaFeedback::CountdownText(int ticks) {
  if (ticks < 0 || ticks >= kCountdownTicks) return {};
  if (ticks == kCountdownTicks - 1) return "GO!";
  return std::to_string(kCountdownTicks - 1 - ticks);
}

// ---------------------------------------------------------------------------------------------
// Events

void ArenaFeedback::Awake() {
  bounces_.reserve(kMaxBounces);
  capture_sub_ = AgentController::CaptureEvent.Subscribe(
      *this, [this](AgentController& c, int) { OnCapture(c.gameObject(), c.Team); });
  wiped_sub_ = GameManager::TeamWipedOutEvent.Subscribe(
      *this, [this](int team, int by) { OnWipedOut(team, by); });
  // Created after the controller and the HUD, so these run after theirs: the crowds exist and
  // the winner table has given every team its place.
  start_sub_ = GameManager::StartRoundEvent.Subscribe(*this, [this] { OnRoundStart(); });
  finish_sub_ =
      GameManager::FinishRoundEvent.Subscribe(*this, [this](bool fin) { OnRoundEnd(fin); });
}

void ArenaFeedback::Start() {
  pops_.assign(Pops.size(), Pop{});
  if (Counter) counter_color_ = Counter->color;
  if (CountdownBack) countdown_back_alpha_ = CountdownBack->color.a;
}

void ArenaFeedback::OnDestroy() {
  AgentController::CaptureEvent.Unsubscribe(capture_sub_);
  GameManager::TeamWipedOutEvent.Unsubscribe(wiped_sub_);
  GameManager::StartRoundEvent.Unsubscribe(start_sub_);
  GameManager::FinishRoundEvent.Unsubscribe(finish_sub_);
}

void ArenaFeedback::OnCapture(GameObject& creature, int team) {
  const float now = Time::time();
  if (auto* figure = creature.GetComponent<Figure>()) {
    auto it = std::find_if(bounces_.begin(), bounces_.end(),
                           [&](const Bounce& b) { return b.figure == figure; });
    if (it != bounces_.end()) {
      it->start = now;  // caught again mid-bounce: same size at rest, a fresh bounce
    } else if (static_cast<int>(bounces_.size()) < kMaxBounces) {
      bounces_.push_back({figure, figure->scale, now});
    } else {
      // Full: the oldest bounce ends early (at rest) and makes room.
      auto oldest =
          std::min_element(bounces_.begin(), bounces_.end(),
                           [](const Bounce& a, const Bounce& b) { return a.start < b.start; });
      if (Figure* f = oldest->figure.get()) f->scale = oldest->base;
      *oldest = {figure, figure->scale, now};
    }
  }
  if (!Pops.empty() && pops_.size() == Pops.size()) {
    ShapeLook* pop = Pops[next_pop_].get();
    pops_[next_pop_].start = now;
    next_pop_ = (next_pop_ + 1) % Pops.size();
    if (pop) {
      pop->transform().SetPosition(creature.transform().position() + Vector3{0, 1.2f, 0});
      if (const GameManager::TeamSetting* t = TeamOf(team)) pop->color = t->ColorTeam;
      pop->gameObject().SetActive(true);
    }
  }
}

void ArenaFeedback::OnWipedOut(int team, int by) {
  if (const GameManager::TeamSetting* t = TeamOf(team)) flash_color_ = t->ColorTeam;
  flash_start_ = Time::time();
  if (Image* f = Flash.get()) f->gameObject().SetActive(true);
  if (team == 0) WriteLose(by);
}

void ArenaFeedback::WriteLose(int by) {
  // Places are given only to a round that runs to time; the lose screen counts its own: every
  // rival still in play when the player's team fell finishes ahead of it.
  GameManager* gm = GameManager::instance.get();
  if (!gm) return;
  int ahead = 0;
  for (int i = 1; i < gm->TeamCount; ++i)
    if (const GameManager::TeamSetting* t = TeamOf(i); t && !t->finishRound) ++ahead;
  if (Text* place = LosePlace.get())
    place->text = "You placed " + Ordinal(ahead + 1) + " of " + std::to_string(gm->TeamCount);
  if (Text* taken = LoseTakenBy.get()) {
    const GameManager::TeamSetting* taker = TeamOf(by);
    taken->text = taker ? "Taken by " + taker->Name : "";
    if (taker) taken->color = taker->ColorTeam;
  }
}

void ArenaFeedback::OnRoundStart() {
  const float now = Time::time();
  GameManager* gm = GameManager::instance.get();
  last_crowd_ = gm && !gm->TeamSettings.empty() ? gm->CrowdSize(0) : 0;  // no bump for it
  countdown_ticks_ = -1;
  AnimateCountdown(now);
  if (Text* t = LoseTakenBy.get()) t->text.clear();
  if (Text* t = LosePlace.get()) t->text.clear();
  if (GameObject* hint = Hint.get()) {
    const bool first = PlayerPrefs::GetInt(kHintSeenKey, 0) == 0;
    hint_on_ = first;
    hint->SetActive(first);
    if (first) {
      hint_start_ = now;
      PlayerPrefs::SetInt(kHintSeenKey, 1);
    }
  }
}

void ArenaFeedback::OnRoundEnd(bool fin) {
  hint_on_ = false;
  if (GameObject* hint = Hint.get()) hint->SetActive(false);
  if (Image* c = CountdownBack.get()) c->gameObject().SetActive(false);
  GameManager* gm = GameManager::instance.get();
  const bool won = fin && gm && !gm->TeamSettings.empty() && gm->TeamSettings[0].Place == 0;
  if (GameObject* banner = FirstPlace.get()) {
    banner->SetActive(won);
    banner_start_ = Time::time();
    SetScale(banner->GetComponent<RectTransform>(), 0);
  }
  if (!fin && gm) {
    // Ended without the wipe-out being told (nothing caught the leader): the place still
    // reads right, and no one is named.
    if (Text* place = LosePlace.get(); place && place->text.empty()) WriteLose(-1);
  }
}

// ---------------------------------------------------------------------------------------------
// Per frame: only what is moving; nothing here allocates.

void ArenaFeedback::Update() {
  const float now = Time::time();
  AnimateBounces(now);
  AnimatePops(now);
  AnimateCounter(now);
  AnimateCountdown(now);
  AnimateFlashAndBanners(now);
}

bool ArenaFeedback::Bouncing(const Figure* f) const {
  return std::any_of(bounces_.begin(), bounces_.end(),
                     [&](const Bounce& b) { return b.figure == f; });
}

void ArenaFeedback::AnimateBounces(float now) {
  for (size_t i = 0; i < bounces_.size();) {
    Bounce& b = bounces_[i];
    Figure* f = b.figure.get();
    const float u = Progress(now, b.start, kBounceSeconds);
    if (f && u < 1) {
      f->scale = std::min(b.base * BounceScale(u), Figure::kMaxScale);
      ++i;
      continue;
    }
    if (f) f->scale = b.base;
    b = bounces_.back();
    bounces_.pop_back();
  }
}

void ArenaFeedback::AnimatePops(float now) {
  for (size_t i = 0; i < Pops.size(); ++i) {
    ShapeLook* pop = Pops[i].get();
    if (!pop || !pop->gameObject().activeSelf()) continue;
    const float u = Progress(now, pops_[i].start, kPopSeconds);
    if (u >= 1) {
      pop->gameObject().SetActive(false);
      continue;
    }
    const float size = 0.8f + 2.2f * u;  // world units: a ring of light that opens and fades
    pop->size = {size, size, 1};
    pop->glow = 2.5f * (1 - u);
  }
}

void ArenaFeedback::AnimateCounter(float now) {
  GameManager* gm = GameManager::instance.get();
  if (gm && gm->StartRound && !gm->TeamSettings.empty()) {
    const int crowd = gm->CrowdSize(0);
    if (crowd > last_crowd_) bump_start_ = now;
    last_crowd_ = crowd;
  }
  Text* counter = Counter.get();
  if (!counter) return;
  const float u = Progress(now, bump_start_, kBumpSeconds);
  const bool on = u >= 0 && u < 1;
  // Up at once, then back down: the eye catches the jump, the easing reads as a bump.
  SetScale(counter->GetComponent<RectTransform>(), on ? 1 + (kBumpScale - 1) * (1 - u) : 1);
  counter->color = on ? Color::Lerp(Color::white(), counter_color_, u) : counter_color_;
}

void ArenaFeedback::AnimateCountdown(float now) {
  Text* text = Countdown.get();
  Image* back = CountdownBack.get();
  if (!text || !back) return;
  GameManager* gm = GameManager::instance.get();
  // Counted in the round timer's own ticks: the count is the round's clock, never a second one.
  const int ticks = gm && gm->StartRound
                        ? static_cast<int>(std::lround(gm->TimeRound - 1 - gm->CurrentTimeRound))
                        : -1;
  if (ticks != countdown_ticks_) {
    countdown_ticks_ = ticks;
    countdown_start_ = now;
    text->text = CountdownText(ticks);
  }
  // The pause panel stands alone over a stopped round.
  back->gameObject().SetActive(!text->text.empty() && Time::timeScale() > 0);
  if (text->text.empty()) return;
  // Each number lands big and settles within a third of its second, then fades out.
  const float u = std::min(Progress(now, countdown_start_, 1), 1.0f);
  SetScale(back->GetComponent<RectTransform>(), 1 + 0.3f * (1 - std::min(u * 3, 1.0f)));
  const float alpha = u < 0.7f ? 1 : std::max(0.0f, 1 - (u - 0.7f) / 0.3f);
  text->color.a = alpha;
  back->color.a = countdown_back_alpha_ * alpha;
}

void ArenaFeedback::AnimateFlashAndBanners(float now) {
  if (Image* flash = Flash.get(); flash && flash->gameObject().activeSelf()) {
    const float u = Progress(now, flash_start_, kFlashSeconds);
    Color c = flash_color_;
    c.a = kFlashAlpha * std::max(0.0f, 1 - u);
    flash->color = c;
    if (u >= 1) flash->gameObject().SetActive(false);
  }
  if (GameObject* hint = Hint.get()) {
    if (Progress(now, hint_start_, kHintSeconds) >= 1) hint_on_ = false;
    hint->SetActive(hint_on_ && Time::timeScale() > 0);
  }
  if (GameObject* banner = FirstPlace.get(); banner && banner->activeSelf()) {
    const float u = Progress(now, banner_start_, kBannerSeconds);
    // Grows past its size and settles, then breathes while the table is up.
    const float s = u < 1 ? std::min(u * 3, 1.0f) * (1 + 0.3f * pmath::Sin(kPi * u))
                          : 1 + 0.04f * pmath::Sin(2 * kPi * (now - banner_start_));
    SetScale(banner->GetComponent<RectTransform>(), s);
  }
}

// ---------------------------------------------------------------------------------------------
// Building

using scene_ui::Caption;
using scene_ui::Label;
using scene_ui::Panel;
using scene_ui::Widget;

GameObject* CoinIcon(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos,
                     float size) {
  Image* rim = Panel(name, parent, anchor, pos, {size, size}, {0.72f, 0.48f, 0.08f, 1});
  rim->gameObject().AddComponent<SpriteShape>()->shape = SpriteShape::Shape::Disc;
  const float inner = size * 0.74f;
  Image* face = Panel("CoinFace", &rim->transform(), {0.5f, 0.5f}, {0, 0}, {inner, inner},
                      {1.0f, 0.84f, 0.25f, 1});
  face->gameObject().AddComponent<SpriteShape>()->shape = SpriteShape::Shape::Disc;
  Label("CoinMark", &rim->transform(), {0.5f, 0.5f}, {0, 0}, {size, size}, "$",
        static_cast<int>(size * 0.55f), {0.72f, 0.48f, 0.08f, 1});
  return &rim->gameObject();
}

ArenaFeedback* BuildArenaFeedback(const FeedbackParents& p) {
  const Vector2 centre{0.5f, 0.5f}, bottom{0.5f, 0}, left{0, 1};

  // Above the HUD, below nothing that takes clicks: every widget here lets them through.
  GameObject* flashObj = scene_ui::FullScreen("WipeOutFlash", p.canvas);
  auto* flash = flashObj->AddComponent<Image>();
  flash->raycastTarget = false;
  flash->color = {1, 1, 1, 0};
  flashObj->SetActive(false);

  auto* fb = p.canvas->gameObject().AddComponent<ArenaFeedback>();
  fb->Flash = flash;
  fb->Counter = p.counter;

  // The count sits on a dark disc above the player's crowd (the screen's centre): a share of
  // the height, so a tall window keeps it off the crowd and a wide one off the top bar.
  Image* disc = Panel("Countdown", p.roundHud, {0.5f, 0.72f}, {0, 0}, {180, 180}, {0, 0, 0, 0.45f});
  disc->gameObject().AddComponent<SpriteShape>()->shape = SpriteShape::Shape::Disc;
  fb->Countdown = Caption(&disc->transform(), "", 90, kGold);
  fb->CountdownBack = disc;
  disc->gameObject().SetActive(false);

  // Along the bottom edge, clear of the joystick's resting place (bottom left, 60 to 280).
  Image* hint =
      Panel("FirstRoundHint", p.roundHud, bottom, {0, 40}, {680, 64}, {0.05f, 0.06f, 0.08f, 0.78f});
  Caption(&hint->transform(), "drag to move \xE2\x80\x94 bigger hordes eat smaller ones", 28,
          Color::white());
  hint->gameObject().SetActive(false);
  fb->Hint = &hint->gameObject();

  // Over the table's title while the player's team is first.
  Image* banner = Panel("FirstPlace", p.winner, centre, {0, 298}, {600, 64}, kGold);
  banner->gameObject().AddComponent<SpriteShape>()->shape = SpriteShape::Shape::Rounded;
  Caption(&banner->transform(), "1st place!", 46, kDarkText);
  banner->gameObject().SetActive(false);
  fb->FirstPlace = &banner->gameObject();

  // Between the lose screen's title (60 to 140 above the centre) and its control (below -70).
  fb->LoseTakenBy =
      Label("LoseTakenBy", p.lose, centre, {0, 26}, {600, 40}, "", 32, Color::white());
  fb->LosePlace = Label("LosePlace", p.lose, centre, {0, -20}, {600, 40}, "", 28, Color::white());

  CoinIcon("MoneyCoin", p.rankPanel, left, p.rankMoneyAt, 28);
  CoinIcon("PayoutCoin", p.winner, centre, p.winMoneyAt, 44);

  GameObject* pops = GameObject::Create("CapturePops");
  for (int i = 0; i < kPopPool; ++i) {
    GameObject* o = GameObject::Create("CapturePop", &pops->transform());
    auto* look = o->AddComponent<ShapeLook>();
    look->mesh = ShapeLook::Mesh::GlowSprite;
    look->size = {1, 1, 1};
    o->SetActive(false);
    fb->Pops.push_back(look);
  }
  return fb;
}

}  // namespace ht::arena_content
