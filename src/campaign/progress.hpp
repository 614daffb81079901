#pragma once
// The campaign's progress in the key-value store. Every campaign key is spelled here and nowhere
// else. There is no cache: each caller reads a key when it needs it and writes it when the value
// changes, so a wiped store is seen by the very next read. A key never written reads as 0.

#include <string>

namespace ht::campaign {

namespace keys {
/// The player's coin balance.
inline constexpr char coin[] = "coin";
/// The level to play next, from 1; read through LevelToPlay().
inline constexpr char level[] = "level";
/// The zombie kind the player leads.
inline constexpr char SelectZombie[] = "SelectZombie";
/// The speed upgrade level, 0 to 10, one for every kind.
inline constexpr char speedLevel[] = "speedLevel";
/// Set to 1 by the menu on its first start; nothing reads it back.
inline constexpr char zombie0[] = "zombie0";

/// "zombieLifeLevel" followed by the kind in decimal ("zombieLifeLevel2"): life upgrade level.
std::string zombieLifeLevel(int kind);
/// "zombieAtkLevel" followed by the kind in decimal: attack upgrade level.
std::string zombieAtkLevel(int kind);
}  // namespace keys

/// The highest upgrade level the menu sells; it doubles the stat.
inline constexpr int kMaxUpgradeLevel = 10;

/// A stat of a zombie in the player's crowd with its upgrade level: base + base × (level / 10),
/// in floating point. Levels are not checked: one above 10 set by other means gives more.
float UpgradedStat(float base, int upgradeLevel);

/// The stored level to play; a store that has none (or 0) gives 1 and stores 1 at once.
int LevelToPlay();

/// Erases the whole store (the developer's Delete key): the arena's values kept in the same
/// store go too, and the campaign starts again as on its first launch.
void DeleteAllProgress();

}  // namespace ht::campaign
