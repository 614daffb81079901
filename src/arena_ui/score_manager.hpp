#pragma once
// The per-team score table behind the scoreboard: integer scores by player name and score type,
// with a change counter that tells readers when to redraw. Nothing in it is saved.

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/component.hpp"
#include "platform/engine_local.hpp"
#include "platform/ref.hpp"

namespace ht {

class ScoreManager : public Component {
 public:
  /// Names in the order they were first entered (the tie-break of sorted listings), each with
  /// its scores by type.
  class PlayerScores {
   public:
    /// The stored value, or nullptr when the name or type is missing.
    const int* Find(const std::string& name, const std::string& type) const;
    void Set(const std::string& name, const std::string& type, int value);
    /// Empties the table in place (the change counter is the manager's business).
    void Clear();
    std::vector<std::string> Names() const;

   private:
    std::vector<std::pair<std::string, std::unordered_map<std::string, int>>> rows_;
    std::unordered_map<std::string, size_t> index_;
  };

  static inline SingletonRef<ScoreManager> instance;

  /// Absent until first use and after Reset.
  std::optional<PlayerScores> playerScores;
  /// Grows by one on every write and reset; never goes down.
  int changeCounter = 0;

  void Awake() override;
  void Start() override { Init(); }

  void Init();
  void Reset();
  int GetScore(const std::string& username, const std::string& scoreType);
  void SetScore(const std::string& username, const std::string& scoreType, int value);
  void ChangeScore(const std::string& username, const std::string& scoreType, int amount);
  std::vector<std::string> GetPlayerNames();
  /// Highest first; equal scores (missing counts as 0) keep their first-entry order.
  std::vector<std::string> GetPlayerNames(const std::string& sortingScoreType);
  int GetChangeCounter() const { return changeCounter; }

  void DEBUG_ADD_KILL_TO_WREN();
  void DEBUG_INITIAL_SETUP();

 private:
  void BumpCounter();
};

}  // namespace ht
