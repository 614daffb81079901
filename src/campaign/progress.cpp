#include "campaign/progress.hpp"

#include "platform/engine.hpp"

namespace ht::campaign {

namespace keys {
// Composed at every use: nothing may keep a key for a kind it no longer shows.
std::string zombieLifeLevel(int kind) { return "zombieLifeLevel" + std::to_string(kind); }
std::string zombieAtkLevel(int kind) { return "zombieAtkLevel" + std::to_string(kind); }
}  // namespace keys

float UpgradedStat(float base, int upgradeLevel) {
  return base + base * (static_cast<float>(upgradeLevel) / 10.0f);
}

int LevelToPlay() {
  int level = PlayerPrefs::GetInt(keys::level);
  if (level == 0) {
    level = 1;
    PlayerPrefs::SetInt(keys::level, level);
  }
  return level;
}

void DeleteAllProgress() { PlayerPrefs::DeleteAll(); }

}  // namespace ht::campaign
