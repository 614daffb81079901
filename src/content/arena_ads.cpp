/*
 * Adds the ad manager to the network's object and gives the ad client its house ads, campaign
 * first when there is one, then the store.
 */
#include "content/arena_ads.hpp"

#include <vector>

#include "ads/ad_manager.hpp"
#include "ads/ad_network_manager.hpp"
#include "platform/ad_clients.hpp"
#include "platform/ad_settings.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"

namespace ht::arena_content {

AdManager* BuildArenaAds(AdNetworkManager& network) {
  auto* manager = network.gameObject().AddComponent<AdManager>();
  std::vector<HouseAd> ads;
  // Checked so that the ad is not offered where its scene does not exist; the list then holds the
  // store ad alone.
  if (Engine::current().HasScene(kCampaignEntryScene)) {
    HouseAd campaign;
    campaign.headline = "NEW: CAMPAIGN MODE - LEAD YOUR HORDE CITY BY CITY";
    campaign.background = {0.20f, 0.45f, 0.90f, 1};
    campaign.scene = kCampaignEntryScene;
    ads.push_back(campaign);
  }
  HouseAd store;
  store.headline = "ENJOYING HORDE TOWN? RATE IT ON THE STORE";
  store.background = {0.95f, 0.72f, 0.15f, 1};
  store.textColor = {0.10f, 0.10f, 0.12f, 1};
  store.url = AdSettingsService::Get().storePage;
  ads.push_back(store);
  // Handed over by move once complete, so ads must not be read after this.
  AdNetworkClient::Get().SetHouseAds(std::move(ads));
  return manager;
}

}  // namespace ht::arena_content
