/*
 * Keeps rows in a vector for entry order and a name-to-position map for quick lookup. The table is
 * created on demand, so callers need no set-up call before reading or writing. Writes pass through
 * SetScore, which raises the counter that readers poll; reads leave the counter alone.
 */
#include "arena_ui/score_manager.hpp"

#include <algorithm>
#include <climits>

#include "platform/log.hpp"
#include "platform/singleton.hpp"

namespace ht {

// The pointer leads into the table, so use it at once: a later Set may move rows, and Clear
// destroys them.
const int* ScoreManager::PlayerScores::Find(const std::string& name,
                                            const std::string& type) const {
  auto row = index_.find(name);
  if (row == index_.end()) return nullptr;
  const auto& scores = rows_[row->second].second;
  auto it = scores.find(type);
  return it == scores.end() ? nullptr : &it->second;
}

void ScoreManager::PlayerScores::Set(const std::string& name, const std::string& type, int value) {
  auto row = index_.find(name);
  if (row == index_.end()) {
    // The size before the append is the new row's position: with two rows stored, the third name
    // maps to 2. Rows are not removed singly, so stored positions hold until Clear.
    row = index_.emplace(name, rows_.size()).first;
    rows_.emplace_back(name, std::unordered_map<std::string, int>{});
  }
  rows_[row->second].second[type] = value;
}

void ScoreManager::PlayerScores::Clear() {
  rows_.clear();
  index_.clear();
}

std::vector<std::string> ScoreManager::PlayerScores::Names() const {
  std::vector<std::string> names;
  names.reserve(rows_.size());
  for (const auto& row : rows_) names.push_back(row.first);
  return names;
}

void ScoreManager::Awake() { ClaimSingleton(instance, this); }

void ScoreManager::Init() {
  if (!playerScores) playerScores.emplace();
}

// The counter survives and rises, so a reader holding the earlier value notices that the table is
// gone.
void ScoreManager::Reset() {
  playerScores.reset();
  BumpCounter();
}

void ScoreManager::BumpCounter() {
  // Readers only look for a change; holding at the top keeps "never goes down" true.
  if (changeCounter < INT_MAX) ++changeCounter;
}

// A missing score reads as 0 without adding a row, so asking about an unknown name does not put it
// in the listings.
int ScoreManager::GetScore(const std::string& username, const std::string& scoreType) {
  Init();
  const int* v = playerScores->Find(username, scoreType);
  return v ? *v : 0;
}

void ScoreManager::SetScore(const std::string& username, const std::string& scoreType, int value) {
  Init();
  // Raised even if the value is unchanged; writing the same score twice counts as two changes.
  BumpCounter();
  playerScores->Set(username, scoreType, value);
}

void ScoreManager::ChangeScore(const std::string& username, const std::string& scoreType,
                               int amount) {
  Init();
  const int current = GetScore(username, scoreType);
  // Scores are crowd sizes; wrap-around would be a fault, so the sum is taken in 64 bits.
  const long long sum = static_cast<long long>(current) + amount;
  // Clamping pins the result at the int limits: 2147483640 plus 10 is stored as 2147483647.
  // SetScore does the counting, so one change raises the counter once.
  SetScore(username, scoreType, static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX)));
}

std::vector<std::string> ScoreManager::GetPlayerNames() {
  Init();
  return playerScores->Names();
}

std::vector<std::string> ScoreManager::GetPlayerNames(const std::string& sortingScoreType) {
  Init();
  std::vector<std::pair<int, std::string>> keyed;
  for (std::string& name : playerScores->Names()) {
    const int* v = playerScores->Find(name, sortingScoreType);
    // The score is looked up before the name is moved out. Names() returned copies, so the move
    // leaves the table intact.
    keyed.emplace_back(v ? *v : 0, std::move(name));
  }
  // Stability keeps ties in entry order: a = 5, b = 9, c = 5 lists as b, a, c. An unstable sort
  // could make tied teams swap places between redraws.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> names;
  names.reserve(keyed.size());
  for (auto& k : keyed) names.push_back(std::move(k.second));
  return names;
}

void ScoreManager::DEBUG_ADD_KILL_TO_WREN() { ChangeScore("wren42", "kills", 1); }

void ScoreManager::DEBUG_INITIAL_SETUP() {
  SetScore("wren42", "kills", 0);
  SetScore("wren42", "assists", 345);
  SetScore("bob", "kills", 1000);
  SetScore("bob", "deaths", 14345);
  SetScore("AAAAAA", "kills", 3);
  SetScore("BBBBBB", "kills", 2);
  SetScore("CCCCCC", "kills", 1);
  Log::Info("{}", GetScore("wren42", "kills"));
}

}  // namespace ht
