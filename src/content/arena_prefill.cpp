#include "content/arena_prefill.hpp"

#include "arena/game_manager.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"

namespace ht {

namespace {

/// Runs once, after the controller has started (it was added after the controller's own
/// components, and starts in that order).
class PeoplePrefill : public Component {
 public:
  void Start() override {
    GameManager* gm = GetComponent<GameManager>();
    if (!gm) return;
    GameManager::PeopleSetting& p = gm->PeopleSettings;
    const auto alive = [&p] { return static_cast<int>(p.PeopleListSum.size()); };
    const int want = p.MaxPeopleObject;
    // A draw that lands on a spawn point beside a leader spawns nothing; when nearly every
    // point is beside one, give up rather than draw for ever.
    const int tries = want * 4 + 100;
    for (int i = 0; i < tries && alive() < want; ++i) gm->CratePeople();
    if (alive() < want)
      Log::Warning("prefill: the spawn points took {} of {} civilians", alive(), want);
    else
      Log::Info("prefill: {} civilians in town", alive());
  }
};

}  // namespace

void AddPeoplePrefill(GameManager& gm) { gm.gameObject().AddComponent<PeoplePrefill>(); }

}  // namespace ht
