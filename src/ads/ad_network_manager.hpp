#pragma once
// The arena's banner and rewarded ad, through the platform's ad network client. A banner is
// requested when the scene starts, once more a second later, and at every round start; each
// client event is answered by one log line and nothing else.

#include <memory>
#include <string>

#include "platform/ad_clients.hpp"
#include "platform/component.hpp"

namespace ht {

class AdNetworkManager : public Component {
 public:
  std::unique_ptr<BannerView> bannerView;  ///< the current banner; at most one is alive
  std::unique_ptr<RewardedAd> rewardedAd;  ///< created and loaded at start
  bool AdsOn = false;                      ///< the delayed second banner request was made
  float timecheck = 0;                     ///< game seconds: when the delayed banner request is due

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  /// Replaces the banner with a newly requested one; returns at once.
  void RequestBanner();
  void CreateAndLoadRewardedAd();

  // Client events. They run on the client's thread and only write to the log.
  void HandleAdLoaded();
  void HandleAdFailedToLoad(const std::string& message);
  void HandleAdOpened();
  void HandleAdClosed();
  void HandleAdLeftApplication();
  void HandleRewardedAdLoaded();
  void HandleRewardedAdFailedToLoad(const std::string& message);
  void HandleRewardedAdOpening();
  void HandleRewardedAdFailedToShow(const std::string& message);
  void HandleUserEarnedReward(const Reward& reward);
  void HandleRewardedAdClosed();
};

}  // namespace ht
