#include "campaign/game_manage.hpp"

#include <fmt/format.h>
#include <algorithm>

#include "campaign/btn_lock.hpp"
#include "campaign/enemy.hpp"
#include "campaign/player.hpp"
#include "campaign/progress.hpp"
#include "campaign/zombie.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"
#include "platform/singleton.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/text.hpp"

namespace ht::campaign {

namespace {

/// Markup after a rival's name in its list entry and label, and after it in the announcement.
constexpr char kZombieSuffix[] = "<color=#81C194FF><size=10>'s Zombie</size></color>";
constexpr char kDestroyedSuffix[] = "<color=#81C194FF><size=90>'s Zombies Destroyed</size></color>";

/// Levels past this one keep its reward.
constexpr int kLastRewardLevel = 30;

void SetText(const Ref<Text>& t, std::string s) {
  if (t) t->text = std::move(s);
}

void SetActive(const Ref<GameObject>& o, bool on) {
  if (o) o->SetActive(on);
}

/// A copy of one rival-list entry: its layout and its text, under the same parent. The platform
/// has no layout group, so copy k sits k entry heights below the entry it was copied from.
GameObject* CopyNameEntry(GameObject& entry, int k) {
  GameObject* copy = GameObject::Create(entry.name(), entry.transform().parent());
  copy->set_tag(entry.tag());
  copy->set_layer(entry.layer());
  copy->transform().SetLocalPosition(entry.transform().localPosition());
  if (const RectTransform* r = entry.GetComponent<RectTransform>()) {
    RectTransform* c = copy->AddComponent<RectTransform>();
    c->anchorMin = r->anchorMin;
    c->anchorMax = r->anchorMax;
    c->pivot = r->pivot;
    c->sizeDelta = r->sizeDelta;
    c->anchoredPosition = r->anchoredPosition;
    c->anchoredPosition.y -= static_cast<float>(k) * r->sizeDelta.y;
  }
  if (const Text* t = entry.GetComponent<Text>()) {
    Text* c = copy->AddComponent<Text>();
    c->color = t->color;
    c->raycastTarget = t->raycastTarget;
    c->fontSize = t->fontSize;
    c->alignment = t->alignment;
    c->richText = t->richText;
    c->text = t->text;
  }
  return copy;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The zombie registry

void ZombieList::Add(zombie* z) {
  if (!z || Contains(z)) return;
  z->list_slot_ = static_cast<int>(items_.size());
  items_.emplace_back(z);
}

bool ZombieList::Contains(const zombie* z) const {
  if (!z || z->list_slot_ < 0 || static_cast<size_t>(z->list_slot_) >= items_.size()) return false;
  return items_[static_cast<size_t>(z->list_slot_)].get() == z;
}

void ZombieList::Remove(zombie* z) {
  if (!Contains(z)) return;
  const auto slot = static_cast<size_t>(z->list_slot_);
  if (slot + 1 != items_.size()) {
    items_[slot] = items_.back();
    if (zombie* moved = items_[slot].get()) moved->list_slot_ = static_cast<int>(slot);
  }
  items_.pop_back();
  z->list_slot_ = -1;
}

void ZombieList::Clear() {
  for (const Ref<zombie>& z : items_)
    if (z) z->list_slot_ = -1;
  items_.clear();
}

// ---------------------------------------------------------------------------------------------
// Life

void gameManage::Awake() { ClaimSingleton(instance, this); }

void gameManage::Start() {
  if (instance.get() != this) return;  // a duplicate on its way out
  ZombieIndexSelect = PlayerPrefs::GetInt(keys::SelectZombie);
  if (ZombieIndexSelect < 0 || ZombieIndexSelect >= static_cast<int>(ZombieSet.size())) {
    // A stored kind this level does not offer (a store from another build): lead kind 0.
    if (!ZombieSet.empty())
      Log::Warning("Stored zombie kind {} is not offered; kind 0 is selected", ZombieIndexSelect);
    ZombieIndexSelect = 0;
  }
  OffZombieMainMenu();
}

void gameManage::Update() {
  if (instance.get() != this) return;
  if (Input::GetKeyDown(Key::Delete)) DeleteAllProgress();
  if (!StartRound || Time::time() < TempTime) return;
  TempTime = Time::time() + 1;
  CurrentTime -= 1;
  SetText(TextTime, fmt::format("{}", CurrentTime));
  if (CurrentTime > 0) return;
  // Every tick at or below zero restarts the panel's wait, as long as no crowd decided first.
  if (outcome_ == Outcome::None) outcome_ = Outcome::TimedOut;
  if (outcome_ == Outcome::TimedOut) StartClosing(waitGameWin());
}

// ---------------------------------------------------------------------------------------------
// Tables and selection

void gameManage::countCheck() {
  rewardLevel.assign(kLastRewardLevel + 1, 0);
  for (int k = 1; k <= kLastRewardLevel; ++k) rewardLevel[static_cast<size_t>(k)] = 30 + 20 * k;
  enemyName = {"Malcolm", "Linda",  "Lily", "Joan",   "Betty",   "Whitney", "Charles",
               "Vincent", "James",  "Gary", "Mark",   "William", "Henry",   "Martin",
               "Bill",    "Joseph", "Gigi", "Rachel", "Reese",   "Jennie",  "Michelle",
               "Carmen",  "Jeff",   "Eric", "Jackie"};
  // Level 1 shows index 1; index 0 is only ever drawn at random past the last city.
  sceneName = {"Shanghai", "Shanghai", "bombay", "Nagasaki", "Busan",       "Singapore",
               "Chicago",  "London",   "Paris",  "Munich",   "Moscow",      "Geneva",
               "Turin",    "Sydney",   "Madrid", "Seoul",    "Toronto",     "Kuala Lumpur",
               "Milan",    "Jakarta",  "Taipei", "St Paul",  "Mexico City", "Vienna",
               "Bragg",    "Melbourne"};
}

void gameManage::OffZombieMainMenu() {
  for (const ZombieSettings& s : ZombieSet) SetActive(s.ZomibeObject, false);
  if (ZombieIndexSelect >= 0 && ZombieIndexSelect < static_cast<int>(ZombieSet.size()))
    SetActive(ZombieSet[static_cast<size_t>(ZombieIndexSelect)].ZomibeObject, true);
}

void gameManage::NextZombie(int index) {
  const int last = static_cast<int>(ZombieSet.size()) - 1;
  ZombieIndexSelect += index;
  if (ZombieIndexSelect < 0) ZombieIndexSelect = last;
  if (ZombieIndexSelect > last) {
    ZombieIndexSelect = 0;
    PlayerPrefs::SetInt(keys::SelectZombie, 0);
  } else {
    PlayerPrefs::SetInt(keys::SelectZombie, ZombieIndexSelect);
  }
  OffZombieMainMenu();
}

int gameManage::GetIndexForEnemy() {
  const int n = static_cast<int>(ZombieSet.size());
  // The last kind is kept from rivals, and so is the player's. With fewer than three kinds that
  // can leave nothing to draw: then the last kind is allowed, and with a single kind the rivals
  // share the player's.
  int hi = n - 2;
  const bool drawable = hi >= 0 && !(hi == 0 && ZombieIndexSelect == 0);
  if (!drawable) {
    hi = n - 1;
    if (n <= 1) return 0;
  }
  int k = Rng().Range(0, hi);
  while (k == ZombieIndexSelect) k = Rng().Range(0, hi);
  return k;
}

// ---------------------------------------------------------------------------------------------
// A level

void gameManage::StartGame() {
  if (playerScript) playerScript->gameObject().SetActive(true);
  StopClosing();  // a panel still due from the last level must not end this one
  outcome_ = Outcome::None;
  StartRound = true;
  SetActive(GameUI, true);
  SetActive(MainUI, false);
  TempTime = Time::time() + 1;
  CurrentTime = TimeRound;
  countCheck();

  level = LevelToPlay();
  if (level == 1) {
    SetActive(controlTis, true);
    SetActive(playTis, true);
  }
  const int cities = static_cast<int>(sceneName.size());
  const int city = level >= cities ? Rng().Range(0, cities - 1) : level;
  SetText(levelText, fmt::format("Level  {} - {}", level, sceneName[static_cast<size_t>(city)]));

  coinCount = PlayerPrefs::GetInt(keys::coin);
  SetText(coinText, std::to_string(coinCount));

  levelTempZombieCount = std::min(level, static_cast<int>(zombieCountLevel.size()) - 1);
  levelTempEnemyCount = std::min(level, static_cast<int>(enemyCountLevel.size()) - 1);
  if (levelTempZombieCount < 0 || levelTempEnemyCount < 0) {
    Log::Warning("The level has no rival table: it is played without rivals");
    levelTempZombieCount = std::max(levelTempZombieCount, 0);
    levelTempEnemyCount = std::max(levelTempEnemyCount, 0);
    enemyCountTemp = 0;
  } else {
    SpawnRivals(enemyCountLevel[static_cast<size_t>(levelTempEnemyCount)],
                zombieCountLevel[static_cast<size_t>(levelTempZombieCount)]);
  }

  if (playerScript) {
    playerScript->zombieObj = zombieObj;
    playerScript->begin();
  }
}

void gameManage::SpawnRivals(int rivals, int baseZombies) {
  const std::vector<GameObject*> points = GameObject::FindGameObjectsWithTag("enemyWalkPoint");
  std::vector<Ref<GameObject>> remembered(points.begin(), points.end());
  const int names = static_cast<int>(enemyName.size());
  const int b = rivals > 0 ? names / rivals : 0;
  const Template<GameObject> leaderTemplate = Resources::Load("enemyTarget");
  int created = 0;
  for (int i = 0; i < rivals; ++i) {
    const std::vector<GameObject*> free = GameObject::FindGameObjectsWithTag("enemyWalkPoint");
    if (free.empty()) {
      // Two crowds made on one point would tear each other apart on their first step: the
      // level is played with the rivals it has room for, and can still be won.
      Log::Warning("{} rivals, {} walk points: {} rivals left out", rivals, remembered.size(),
                   rivals - i);
      break;
    }
    GameObject* point = Rng().Pick(free);
    GameObject* leader = Instantiate(leaderTemplate, point->transform().position());
    enemy* e = leader ? leader->GetComponent<enemy>() : nullptr;
    if (!e) {
      Log::Error("\"enemyTarget\" has no rival leader");
      if (leader) Destroy(leader);
      break;
    }
    e->zombieObj = zombieObj;
    e->zombieindex = GetIndexForEnemy();
    e->zombieCount = Rng().Range(baseZombies - 2, baseZombies + 1);
    e->level = level;
    const int pick = Rng().Range(i * b, i * b + b - 1);
    e->nameText =
        (names > 0 ? enemyName[static_cast<size_t>(std::min(pick, names - 1))] : std::string()) +
        kZombieSuffix;
    if (nameInUI) {
      GameObject* entry = CopyNameEntry(*nameInUI, created);
      if (Text* t = entry->GetComponent<Text>()) t->text = e->nameText;
      entry->SetActive(true);
      entry->transform().SetLocalScale({1, 1, 1});
      e->nameInUI = entry;
    }
    point->SetActive(false);
    ++created;
  }
  for (const Ref<GameObject>& p : remembered) SetActive(p, true);
  enemyCountTemp = created;
}

void gameManage::enemyDie(const std::string& rivalName) {
  enemyCountTemp -= 1;
  if (showText) {
    // Off and on again, so an animation on the text starts over.
    showText->gameObject().SetActive(false);
    showText->gameObject().SetActive(true);
    showText->text = rivalName + kDestroyedSuffix;
  }
  StartCoroutine(waitShowText());
  if (enemyCountTemp > 0) return;
  // A level already lost or out of time is not won by the rivals finishing each other off.
  if (outcome_ != Outcome::None) return;
  outcome_ = Outcome::Won;
  StartClosing(waitGameWin());
  const int r = rewardLevel.empty() ? 0
                                    : rewardLevel[static_cast<size_t>(std::clamp(
                                          level, 0, static_cast<int>(rewardLevel.size()) - 1))];
  SetText(rewardText, "+" + std::to_string(r));
  PlayerPrefs::SetInt(keys::coin, coinCount + r);
  level += 1;
  PlayerPrefs::SetInt(keys::level, level);
}

void gameManage::gameLose() {
  // A won level keeps its reward: the player's last zombies falling in the closing seconds
  // must not write the balance back without it.
  if (outcome_ == Outcome::Won || outcome_ == Outcome::TimedOut) return;
  outcome_ = Outcome::Lost;
  StartClosing(waitGameLose());
  PlayerPrefs::SetInt(keys::coin, coinCount);
}

void gameManage::coinAdd() {
  coinCount += 1;
  SetText(coinText, std::to_string(coinCount));
}

void gameManage::StartClosing(Routine routine) {
  closing_.push_back(StartCoroutine(std::move(routine)));
}

void gameManage::StopClosing() {
  for (Coroutine c : closing_) StopCoroutine(c);
  closing_.clear();
}

Routine gameManage::waitShowText() {
  co_await WaitForSeconds(1.7f);
  if (showText) showText->gameObject().SetActive(false);
}

Routine gameManage::waitGameWin() {
  co_await WaitForSeconds(2);
  SetActive(gameWinUI, true);
  SetActive(GameUI, false);
  SetActive(MainUI, true);
  StartRound = false;
}

Routine gameManage::waitGameLose() {
  co_await WaitForSeconds(2);
  SetActive(gameLoseUI, true);
  SetActive(GameUI, false);
  SetActive(MainUI, true);
  StartRound = false;
}

// ---------------------------------------------------------------------------------------------
// Buttons

void gameManage::btnPause() { Time::SetTimeScale(0); }
void gameManage::btnResume() { Time::SetTimeScale(1); }
void gameManage::btnMain() { Time::SetTimeScale(1); }
void gameManage::btnNext() { Time::SetTimeScale(1); }
void gameManage::btnRestart() {}

void gameManage::btnRecover(btnLock* btnL) {
  if (!btnRecoverDO) return;
  btnRecoverDO = false;
  if (btnL) {
    btnL->begin();
    btnL->btnName = "btnRecover";
    btnL->CD = btnRecoverCD;
  }
  for (GameObject* o : GameObject::FindGameObjectsWithTag("zombie")) {
    zombie* z = o->GetComponent<zombie>();
    if (z && z->isPlayer && !z->dieDO && !z->recoverDO) z->hpAndAtkCheck();
  }
}

void gameManage::btnAddZombie(btnLock* btnL) {
  if (!btnAddZombieDO) return;
  btnAddZombieDO = false;
  if (btnL) {
    btnL->begin();
    btnL->btnName = "btnAddZombie";
    btnL->CD = btnAddZombieCD;
  }
  if (playerScript) {
    playerScript->createZombie();
    playerScript->scaleCheck();
  }
}

}  // namespace ht::campaign
