#pragma once
// A town that is full before the first round: for playing and measuring big crowds at once
// instead of waiting for civilians to trickle in.

namespace ht {

class GameManager;

/// Before `gm`'s first physics step, spawns civilians by the spawner's own rules (its spawn
/// points, its distance from every leader) until MaxPeopleObject are alive. Says in the log
/// when the spawn points cannot hold that many.
void AddPeoplePrefill(GameManager& gm);

}  // namespace ht
