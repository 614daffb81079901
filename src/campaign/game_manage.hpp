#pragma once
// The campaign level's controller: the screen between levels (zombie selection, win and lose
// panels) and the one during a level. It sets a level up from the stored level number (rival
// crowds with names, the city title, the coin balance), counts the level's time down, decides
// win and loss, pays the reward and serves the skill and pause buttons. One at a time; it
// survives scene loads.

#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/engine_local.hpp"
#include "platform/ref.hpp"
#include "platform/routine.hpp"
#include "platform/template.hpp"

namespace ht {
class Text;
}

namespace ht::campaign {

class zombie;
class player;
class btnLock;

/// The level's live zombies. Order is not kept: a removal moves the last entry into the gap, so
/// a whole crowd leaving in one step costs its size, not its square.
class ZombieList {
 public:
  void Add(zombie* z);
  void push_back(zombie* z) { Add(z); }
  void Add(const Ref<zombie>& z) { Add(z.get()); }
  void push_back(const Ref<zombie>& z) { Add(z.get()); }
  /// Does nothing for a zombie that is not listed.
  void Remove(zombie* z);
  bool Contains(const zombie* z) const;
  void Clear();

  int Count() const { return static_cast<int>(items_.size()); }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  /// Entries read as none once their zombie has been removed without leaving the list.
  const Ref<zombie>& operator[](size_t i) const { return items_[i]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<Ref<zombie>> items_;
};

class gameManage : public Component {
 public:
  /// One selection entry, same order as zombieObj.
  struct ZombieSettings {
    Ref<GameObject> ZomibeObject;  ///< shown while the entry is selected
    bool Lock = true;              ///< not consulted by the campaign's selection
    int LockType = 0;              ///< not consulted
  };

  static inline SingletonRef<gameManage> instance;

  /// A level is running; zombies remove themselves while it is false.
  bool StartRound = false;
  Ref<GameObject> GameUI;  ///< the in-level screen
  Ref<GameObject> MainUI;  ///< the between-levels screen: selection and play
  ZombieList ListZombie;
  Ref<Text> TextTime;                    ///< remaining seconds
  float TimeRound = 120;                 ///< seconds
  float CurrentTime = 0;                 ///< remaining seconds
  float TempTime = 0;                    ///< game time of the next countdown tick
  std::vector<std::string> zombieColor;  ///< carried, not consulted
  std::vector<int> enemyCountLevel;      ///< rival crowds, by level
  int enemyCountTemp = 0;                ///< rival crowds still standing
  std::vector<int> zombieCountLevel;     ///< base zombies per rival crowd, by level
  Ref<Text> levelText;
  /// One template per zombie kind; index = kind number.
  std::vector<Template<GameObject>> zombieObj;
  Ref<player> playerScript;
  Ref<GameObject> gameWinUI;
  Ref<GameObject> gameLoseUI;
  Ref<Text> showText;  ///< transient announcement
  Ref<Text> coinText;
  std::vector<int> rewardLevel;  ///< coins for winning, by level (countCheck)
  Ref<Text> rewardText;
  std::vector<std::string> enemyName;  ///< rival names (countCheck)
  /// Template of one entry of the in-level rival list; copied per rival.
  Ref<GameObject> nameInUI;
  float btnRecoverCD = 0;              ///< seconds
  float btnAddZombieCD = 0;            ///< seconds
  std::vector<std::string> sceneName;  ///< city in the title, by level (countCheck)
  Ref<GameObject> controlTis;          ///< optional hint, level 1
  Ref<GameObject> playTis;             ///< optional hint, level 1
  int level = 0;
  int levelTempZombieCount = 0;
  int levelTempEnemyCount = 0;
  bool btnRecoverDO = true;
  bool btnAddZombieDO = true;
  int coinCount = 0;  ///< coin balance during the level
  std::vector<ZombieSettings> ZombieSet;
  int ZombieIndexSelect = 0;

  void Awake() override;
  void Start() override;
  void Update() override;

  void countCheck();
  void OffZombieMainMenu();
  void NextZombie(int index);
  void StartGame();
  int GetIndexForEnemy();

  void btnPause();
  void btnResume();
  void btnMain();
  void btnNext();
  void btnRestart();
  void btnRecover(btnLock* btnL);
  void btnAddZombie(btnLock* btnL);

  void enemyDie(const std::string& enemyName);
  void gameLose();
  void coinAdd();

  Routine waitShowText();
  Routine waitGameWin();
  Routine waitGameLose();

 private:
  enum class Outcome { None, Won, Lost, TimedOut };

  void SpawnRivals(int rivals, int baseZombies);
  void StartClosing(Routine routine);
  void StopClosing();

  Outcome outcome_ = Outcome::None;
  std::vector<Coroutine> closing_;  // the running level's outcome routines
};

}  // namespace ht::campaign
