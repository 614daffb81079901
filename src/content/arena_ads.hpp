#pragma once
// The arena's advertising: the video-ad manager beside the ad network manager, and the house
// banners the offline ad client shows.

namespace ht {
class AdNetworkManager;
class AdManager;
}  // namespace ht

namespace ht::arena_content {

/// The scene the campaign starts from; the campaign house banner opens it.
inline constexpr const char* kCampaignEntryScene = "game";

/// Adds the AdManager to the ad network manager's object and gives the ad client the game's
/// house banners (the campaign one only while the game has that scene). Returns the manager.
AdManager* BuildArenaAds(AdNetworkManager& network);

}  // namespace ht::arena_content
