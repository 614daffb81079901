#pragma once
// The colours and anchors the campaign's screens share: the menu and the level look like one game.

#include "platform/math.hpp"

namespace ht::campaign_content::palette {

inline constexpr Color kPanel{0.07f, 0.08f, 0.10f, 0.75f};
inline constexpr Color kShade{0, 0, 0, 0.55f};  ///< behind a panel, over what it blocks
inline constexpr Color kGreen{0.25f, 0.72f, 0.30f, 1};
inline constexpr Color kGold{0.96f, 0.74f, 0.18f, 1};
inline constexpr Color kGrey{0.42f, 0.42f, 0.48f, 1};
inline constexpr Color kRed{1, 0.35f, 0.30f, 1};

/// Anchors, as fractions of the parent's width and height from its bottom-left corner.
inline constexpr Vector2 kTop{0.5f, 1}, kBottom{0.5f, 0}, kTopLeft{0, 1}, kTopRight{1, 1},
    kBottomLeft{0, 0}, kBottomRight{1, 0}, kCentre{0.5f, 0.5f};

}  // namespace ht::campaign_content::palette
