#include "content/arena_prefill.hpp"

#include <algorithm>
#include <cmath>

#include "arena/agent_controller.hpp"
#include "arena/agent_manager.hpp"
#include "arena/game_manager.hpp"
#include "platform/engine.hpp"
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
    int i = 0;
    while (i < tries && want > 0 && alive() == 0) {  // one civilian first, as a sample
      gm->CratePeople();
      ++i;
    }
    // Room for the rest, and for a round's worth of newcomers, in every list a civilian
    // joins: a town filled one civilian at a time would otherwise leave each array with up to
    // twice the room it holds, and a newcomer in the round would copy it. Crowds keep what
    // they take, and a taken civilian is replaced at most once each TimeCreatePeopleMin,
    // whatever the size of the town.
    if (alive() > 0 && alive() < want) {
      const auto rest = static_cast<size_t>(want - alive());
      const float every = std::max(p.TimeCreatePeopleMin, 0.01f);
      const auto newcomers = static_cast<size_t>(std::ceil(std::max(gm->TimeRound, 0.0f) / every));
      const size_t copies = rest + newcomers;
      ExpectCopies(p.PeopleListSum.back()->gameObject(), copies);
      p.PeopleListSum.reserve(p.PeopleListSum.size() + copies);
      if (AgentManager::instance)
        AgentManager::instance->agents.reserve(AgentManager::instance->agents.size() + copies);
      // Crowds grow by a few hundred a second in a big town, taking civilians and each other:
      // each team's list gets twice its fair share of every creature there will be (fewer
      // than half the crowds can outgrow that), rather than doubling again and again in a round.
      const auto teams =
          std::min(static_cast<size_t>(std::max(gm->TeamCount, 0)), gm->TeamSettings.size());
      size_t creatures = static_cast<size_t>(alive()) + copies;
      for (size_t t = 0; t < teams; ++t)
        creatures += static_cast<size_t>(std::max(gm->TeamSettings[t].BeginCreaturesCount, 0));
      const size_t share = teams > 0 ? std::min(creatures, 2 * creatures / teams) : 0;
      for (size_t t = 0; t < teams; ++t) gm->TeamSettings[t].ZombieList.reserve(share);
    }
    for (; i < tries && alive() < want; ++i) gm->CratePeople();
    if (alive() < want)
      Log::Warning("prefill: the spawn points took {} of {} civilians", alive(), want);
    else
      Log::Info("prefill: {} civilians in town", alive());
  }
};

}  // namespace

void AddPeoplePrefill(GameManager& gm) { gm.gameObject().AddComponent<PeoplePrefill>(); }

}  // namespace ht
