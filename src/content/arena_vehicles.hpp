#pragma once
// Tracked vehicles of the arena town: scenery only, with no collider and no part in the round.

namespace ht::arena_content {

/// Builds the town's tracked vehicles: one driving along a street in free-wheel mode, one
/// turning on the spot on its tracks' speeds, one parked.
void BuildArenaVehicles();

}  // namespace ht::arena_content
