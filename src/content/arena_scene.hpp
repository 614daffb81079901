#pragma once
// The arena scene: a 300 x 300 town of streets, blocks and parks, the teams and their leaders,
// civilians, ranks, skins, military posts, the singletons, the camera and the HUD canvas.

namespace ht {

class Engine;
class GameManager;

/// Registers the scene "arena" with `engine`.
void RegisterArenaScene(Engine& engine);

namespace arena_content {

/// Physics layers of the arena.
inline constexpr int kCivilianLayer = 7;
inline constexpr int kFirstTeamLayer = 8;  ///< team i is on kFirstTeamLayer + i
inline constexpr int kArenaTeams = 8;
inline constexpr int kMilitaryLayer = kFirstTeamLayer + kArenaTeams;  ///< detection volumes

/// Builds the arena into the current engine (the scene's builder); returns its controller,
/// which wakes (and takes its class-wide place) when the build ends.
GameManager* BuildArenaScene();

/// Which arena layers touch which; see the definition for why.
void ApplyArenaLayerMatrix();

}  // namespace arena_content
}  // namespace ht
