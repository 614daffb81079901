/*
 * Keeps one banner and one rewarded ad alive for as long as the component lives. Start sets up the
 * client, asks for both ads and arms a timer; Update makes the delayed banner request when that
 * timer runs out. Both ads follow the same steps: create the object, attach handlers that lead
 * back to this component, then load. OnDestroy drops both objects, because those handlers hold a
 * bare pointer to the component.
 */
#include "ads/ad_network_manager.hpp"

#include "platform/ad_settings.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"

namespace ht {

namespace {
/// Game seconds from start to the second banner request.
constexpr float kSecondBannerDelay = 1.0f;
}  // namespace

void AdNetworkManager::Start() {
  AdNetworkClient& client = AdNetworkClient::Get();
  client.SetiOSAppPauseOnBackground(true);
  // The client is initialized before either ad is created from it.
  client.Initialize(AdSettingsService::Get().applicationId);
  CreateAndLoadRewardedAd();
  RequestBanner();
  timecheck = Time::time() + kSecondBannerDelay;
}

void AdNetworkManager::Update() {
  // AdsOn makes this happen once. If Start ran at 12.0, the first frame later than 13.0 sends the
  // request; calls to RequestBanner from elsewhere neither set the flag nor cancel it.
  if (Time::time() > timecheck && !AdsOn) {
    RequestBanner();
    AdsOn = true;
  }
}

void AdNetworkManager::OnDestroy() {
  // Handlers point at this component: detach them before it goes.
  bannerView.reset();
  rewardedAd.reset();
}

void AdNetworkManager::RequestBanner() {
  Log::Warning("RequestBanner");
  // The assignment below frees the old view only after the new one has been created, so it is
  // destroyed here first to keep two banners from overlapping.
  if (bannerView) bannerView->Destroy();
  AdNetworkClient& client = AdNetworkClient::Get();
  bannerView = client.CreateBanner(AdSettingsService::Get().bannerUnitId, AdSize::SmartBanner,
                                   AdPosition::Bottom);
  bannerView->SetHandlers({
      [this] { HandleAdLoaded(); },
      [this](const std::string& m) { HandleAdFailedToLoad(m); },
      [this] { HandleAdOpened(); },
      [this] { HandleAdClosed(); },
      [this] { HandleAdLeftApplication(); },
  });
  bannerView->LoadAd(client.BuildRequest());
}

void AdNetworkManager::CreateAndLoadRewardedAd() {
  AdNetworkClient& client = AdNetworkClient::Get();
  rewardedAd = client.CreateRewardedAd(AdSettingsService::Get().rewardedUnitId);
  // Handlers are matched by position, and two of them take a message, so keep this order. They are
  // attached before LoadAd so that no event of the load is missed.
  rewardedAd->SetHandlers({
      [this] { HandleRewardedAdLoaded(); },
      [this](const std::string& m) { HandleRewardedAdFailedToLoad(m); },
      [this] { HandleRewardedAdOpening(); },
      [this](const std::string& m) { HandleRewardedAdFailedToShow(m); },
      [this](const Reward& r) { HandleUserEarnedReward(r); },
      [this] { HandleRewardedAdClosed(); },
  });
  rewardedAd->LoadAd(client.BuildRequest());
}

void AdNetworkManager::HandleAdLoaded() { Log::Info("HandleAdLoaded event received"); }

void AdNetworkManager::HandleAdFailedToLoad(const std::string& message) {
  Log::Info("HandleFailedToReceiveAd event received with message: {}", message);
}

void AdNetworkManager::HandleAdOpened() { Log::Info("HandleAdOpened event received"); }

void AdNetworkManager::HandleAdClosed() { Log::Info("HandleAdClosed event received"); }

void AdNetworkManager::HandleAdLeftApplication() {
  Log::Info("HandleAdLeftApplication event received");
}

void AdNetworkManager::HandleRewardedAdLoaded() {
  Log::Info("HandleRewardedAdLoaded event received");
}

void AdNetworkManager::HandleRewardedAdFailedToLoad(const std::string& message) {
  Log::Info("HandleRewardedAdFailedToLoad event received with message: {}", message);
}

void AdNetworkManager::HandleRewardedAdOpening() {
  Log::Info("HandleRewardedAdOpening event received");
}

void AdNetworkManager::HandleRewardedAdFailedToShow(const std::string& message) {
  Log::Info("HandleRewardedAdFailedToShow event received with message: {}", message);
}

void AdNetworkManager::HandleUserEarnedReward(const Reward& reward) {
  // The amount in the shortest form that reads back the same ("general" format).
  Log::Info("HandleRewardedAdRewarded event received for {} {}", reward.amount, reward.type);
}

void AdNetworkManager::HandleRewardedAdClosed() {
  Log::Info("HandleRewardedAdClosed event received");
}

}  // namespace ht
