// The arena's ads as the player and the log see them: banner requests at start and at each
// round, the banner on the screen and its clicks, the rewarded ad's single load, the video
// placement that always returns to the menu, and the exact lines of every client event.

#include "ads/ad_network_manager.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "ads/ad_manager.hpp"
#include "ads/promoter.hpp"
#include "arena/arena_fixture.hpp"
#include "content/arena_ads.hpp"
#include "platform/ad_clients.hpp"
#include "platform/ad_settings.hpp"
#include "platform/log.hpp"
#include "platform/open_url.hpp"

namespace ht {
namespace {

using arena_test::ArenaTest;
using arena_test::kFrame;

constexpr const char* kRequest = "RequestBanner";

/// Holds a worker on a job until it goes out of scope, so a test decides what happens while a
/// load is under way.
class WorkerGate {
 public:
  explicit WorkerGate(AdWorker& w) {
    auto opened = open_.get_future().share();
    w.Post(0, [opened] { opened.wait(); });
  }
  ~WorkerGate() { open_.set_value(); }

 private:
  std::promise<void> open_;
};

class AdsTest : public ArenaTest {
 protected:
  void SetUp() override {
    Log::SetStderrEnabled(false);
    AdSettingsService::Get().loadDelaySeconds = 0;
    SetUrlOpenerForTesting([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    SetUrlOpenerForTesting({});
    Log::SetStderrEnabled(true);
  }
  AdNetworkManager* network() { return arena.gm->AdNetwork.get(); }
  AdManager* video() { return network()->gameObject().GetComponent<AdManager>(); }
  /// The clients answer what is due; the main thread then takes its share.
  void Settle() {
    AdNetworkClient::Get().worker().Flush();
    VideoAdClient::Get().worker().Flush();
    Frame();
  }
  bool OnMenu() { return arena.ui->MainMenuUI->activeSelf(); }

  LogCapture log;
  std::vector<std::string> opened;
};

TEST_F(AdsTest, TwoBannerRequestsAtStartTheSecondAfterOneSecondAndAThirdOnlyAtARoundStart) {
  arena = arena_test::BuildArena({});
  Frame();
  EXPECT_EQ(log.Count(LogLevel::Warning, kRequest), 1);
  const float due = network()->timecheck;
  EXPECT_FLOAT_EQ(due, Now() + 1.0f);
  float before = Now();
  while (log.Count(LogLevel::Warning, kRequest) == 1 && Now() < 5) {
    before = Now();
    Frame();
  }
  EXPECT_EQ(log.Count(LogLevel::Warning, kRequest), 2);
  EXPECT_GT(Now(), due);   // on the first frame past the second...
  EXPECT_LE(before, due);  // ...and not a frame later
  Run(30);
  EXPECT_EQ(log.Count(LogLevel::Warning, kRequest), 2);
  ASSERT_TRUE(arena.Play());
  EXPECT_EQ(log.Count(LogLevel::Warning, kRequest), 3);
  EXPECT_EQ(AdNetworkClient::Get().bannerLoads(), 3);
}

TEST_F(AdsTest, ARoundStartWhileABannerLoadsDestroysItAndOnlyTheNewOneShows) {
  Build();  // both start-up requests made and answered
  Settle();
  log.Clear();
  {
    WorkerGate gate(AdNetworkClient::Get().worker());
    ASSERT_TRUE(arena.Play());  // asks for a new banner...
    Frame();
    ASSERT_TRUE(arena.gm->StartRound);
    network()->RequestBanner();  // ...and another one while that first is still loading
  }
  Settle();
  EXPECT_EQ(log.Count(LogLevel::Warning, kRequest), 2);
  EXPECT_EQ(log.Count(LogLevel::Info, "HandleAdLoaded event received"), 1);
  int banners = 0;
  for (GameObject* o : engine.world().objects())
    if (o->name() == "AdBanner" && o->activeInHierarchy()) ++banners;
  EXPECT_EQ(banners, 1);
  EXPECT_EQ(network()->bannerView->view()->name(), "AdBanner");
}

TEST_F(AdsTest, AFailedRewardedLoadIsLoggedOnceAndNotRetried) {
  AdSettingsService::Get().fail = true;
  // Each banner is let answer before the next replaces it (a replaced one hears nothing).
  arena = arena_test::BuildArena({});
  Frame();
  Settle();
  for (int i = 0; i < 3; ++i) {
    Run(2);
    Settle();
  }
  ASSERT_TRUE(arena.Play());
  Settle();
  EXPECT_EQ(log.Count(LogLevel::Info, "HandleRewardedAdFailedToLoad event received with message: "),
            1);
  EXPECT_EQ(AdNetworkClient::Get().rewardedLoads(), 1);
  // Every banner failed too, and the slot stays empty.
  EXPECT_EQ(log.Count(LogLevel::Info, "HandleFailedToReceiveAd event received with message: "), 3);
  EXPECT_EQ(network()->bannerView->view(), nullptr);
}

TEST_F(AdsTest, ShowAdReturnsToTheMenuAndLogsOnlyWhenNothingIsReady) {
  Build();
  Settle();
  ASSERT_TRUE(arena.Play());
  Frame();
  ASSERT_FALSE(OnMenu());
  log.Clear();
  video()->ShowAd("video");
  EXPECT_TRUE(OnMenu());
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
  EXPECT_EQ(video()->ZoneAds, "video");

  video()->ShowAd("");  // no content for an unnamed zone
  EXPECT_EQ(log.Count(LogLevel::Error, "isInitialized True ZoneAds =  IsReady False"), 1);
  video()->ShowAd("rewardedVideo");
  EXPECT_TRUE(OnMenu());
  EXPECT_EQ(log.Count(LogLevel::Error), 1);  // twice in a row: nothing accumulates
}

TEST_F(AdsTest, ShowAdBeforeTheServiceHasStartedSaysSoAndReturnsToTheMenu) {
  WorkerGate gate(VideoAdClient::Get().worker());
  Build();
  video()->ShowAd("video");
  EXPECT_EQ(log.Count(LogLevel::Error, "isInitialized False ZoneAds = video IsReady False"), 1);
  EXPECT_TRUE(OnMenu());
}

TEST_F(AdsTest, TheLoseScreensContinueGoesThroughTheVideoPlacementToTheMenu) {
  Build();
  Settle();
  ASSERT_TRUE(arena.Play());
  Frame();
  GameManager::FinishRoundEvent.Invoke(false);
  Run(0.5);
  ASSERT_TRUE(UISystem::Get().Click("ButtonLoseContinue"));
  EXPECT_EQ(video()->ZoneAds, "video");
  EXPECT_TRUE(OnMenu());
}

TEST_F(AdsTest, EveryClientEventWritesItsOwnLine) {
  Build();
  Settle();  // the start-up loads have answered: only the calls below write lines
  AdNetworkManager* n = network();
  log.Clear();
  n->HandleAdLoaded();
  n->HandleAdFailedToLoad("no fill");
  n->HandleAdOpened();
  n->HandleAdClosed();
  n->HandleAdLeftApplication();
  n->HandleRewardedAdLoaded();
  n->HandleRewardedAdFailedToLoad("timeout");
  n->HandleRewardedAdOpening();
  n->HandleRewardedAdFailedToShow("busy");
  n->HandleUserEarnedReward({"coins", 10});
  n->HandleUserEarnedReward({"gems", 2.5});
  n->HandleRewardedAdClosed();
  const std::vector<std::string> expected = {
      "HandleAdLoaded event received",
      "HandleFailedToReceiveAd event received with message: no fill",
      "HandleAdOpened event received",
      "HandleAdClosed event received",
      "HandleAdLeftApplication event received",
      "HandleRewardedAdLoaded event received",
      "HandleRewardedAdFailedToLoad event received with message: timeout",
      "HandleRewardedAdOpening event received",
      "HandleRewardedAdFailedToShow event received with message: busy",
      "HandleRewardedAdRewarded event received for 10 coins",
      "HandleRewardedAdRewarded event received for 2.5 gems",
      "HandleRewardedAdClosed event received",
  };
  const std::vector<LogLine> lines = log.Lines();
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(lines[i].text, expected[i]);
    EXPECT_EQ(lines[i].level, LogLevel::Info);
  }
}

TEST_F(AdsTest, AClickOnTheStoreBannerOpensTheStorePageAndTheRateControlDoesToo) {
  AdSettingsService::Get().storePage = "https://store.example/hordetown";
  Build();
  Settle();
  ASSERT_NE(network()->bannerView->view(), nullptr);
  ASSERT_EQ(network()->bannerView->ad().url, "https://store.example/hordetown");
  ASSERT_TRUE(UISystem::Get().Click("AdBannerButton"));
  AdNetworkClient::Get().worker().Flush();
  EXPECT_EQ(log.Count(LogLevel::Info, "HandleAdOpened event received"), 1);
  EXPECT_EQ(log.Count(LogLevel::Info, "HandleAdLeftApplication event received"), 1);
  EXPECT_EQ(log.Count(LogLevel::Info, "HandleAdClosed event received"), 1);

  arena.gm->RateOpen();
  EXPECT_EQ(opened, (std::vector<std::string>{"https://store.example/hordetown",
                                              "https://store.example/hordetown"}));
}

TEST_F(AdsTest, TheCampaignBannerComesOnlyWithACampaignSceneAndAClickLoadsIt) {
  bool built = false;
  engine.RegisterScene(
      arena_content::kCampaignEntryScene, [&] { built = true; }, "campaign");
  Build();
  Settle();
  const std::vector<HouseAd>& ads = AdNetworkClient::Get().houseAds();
  ASSERT_EQ(ads.size(), 2u);
  EXPECT_EQ(ads[0].scene, arena_content::kCampaignEntryScene);
  // Banners take the house ads in turn; find the campaign's on the screen.
  for (int i = 0; i < 2 && network()->bannerView->ad().scene.empty(); ++i) {
    network()->RequestBanner();
    Settle();
  }
  ASSERT_EQ(network()->bannerView->ad().scene, arena_content::kCampaignEntryScene);
  ASSERT_TRUE(UISystem::Get().Click("AdBannerButton"));
  Frame();  // the scene loads at the end of the frame
  EXPECT_TRUE(built);
  EXPECT_EQ(engine.active_scene(), arena_content::kCampaignEntryScene);
}

TEST_F(AdsTest, APromoterOpensOnlyWebAddresses) {
  Build();
  auto* promoter = arena.gm->gameObject().AddComponent<Promoter>();
  promoter->OpenURL("https://example.com/more-games");
  promoter->OpenURL("file:///etc/passwd");
  promoter->OpenURL("intent://evil");
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/more-games"});
  EXPECT_EQ(log.Count(LogLevel::Warning, "OpenURL: refused address"), 2);
}

}  // namespace
}  // namespace ht
