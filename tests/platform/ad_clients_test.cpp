// The offline ad clients: answers come on their own thread, after the set delay; a destroyed
// ad hears nothing more; banners hold the bottom strip and show the game's house ads; the
// settings file gives working defaults and refuses what it cannot trust.

#include "platform/ad_clients.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ad_settings.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"
#include "platform/open_url.hpp"
#include "platform/render/screen.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/ui_system.hpp"
#include "temp_folder.hpp"

namespace ht {
namespace {

// What the handlers saw, from whichever thread they ran on.
struct Heard {
  // Guards both lists: handlers add to them on the worker's thread while the test reads on its
  // own.
  std::mutex mutex;
  std::vector<std::string> events;
  // Filled under the same lock as `events`, so entry i names the thread that raised event i.
  std::vector<std::thread::id> threads;
  void Add(std::string e) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(e));
    threads.push_back(std::this_thread::get_id());
  }
  // Returns a copy made under the lock, so the caller can compare it while handlers may still be
  // adding.
  std::vector<std::string> Events() {
    std::lock_guard lock(mutex);
    return events;
  }
};

// The handlers keep a reference to `h`, so it has to outlive the banner. The tests declare it
// first, and the banner is therefore destroyed before it.
BannerHandlers Listen(Heard& h) {
  return {[&h] { h.Add("loaded"); }, [&h](const std::string& m) { h.Add("failed: " + m); },
          [&h] { h.Add("opening"); }, [&h] { h.Add("closed"); }, [&h] { h.Add("leaving"); }};
}

// Holds the worker on a job until Release, so a test decides what happens before an answer.
class WorkerGate {
 public:
  explicit WorkerGate(AdWorker& w) {
    // The job gets its own copy of the shared future, so it waits on the shared state and not on a
    // member of the gate.
    auto opened = open_.get_future().share();
    w.Post(0, [opened] { opened.wait(); });
  }
  // Opens the gate at the end of the block that holds it, which is the moment from which the
  // queued answers can run.
  ~WorkerGate() { Release(); }
  void Release() {
    // Setting a promise twice throws. The flag lets a test call Release itself and still leave the
    // destructor nothing to do.
    if (!released_) open_.set_value();
    released_ = true;
  }

 private:
  std::promise<void> open_;
  bool released_ = false;
};

class AdClientsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetStderrEnabled(false);
    // With no delay an answer is due at once, so flushing the worker is enough and no test has to
    // wait for time to pass.
    AdSettingsService::Get().loadDelaySeconds = 0;
    // Addresses are recorded instead of being handed to the system's browser; returning true
    // reports them as opened.
    SetUrlOpenerForTesting([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    // The opener captures the fixture, so it has to be taken out before the fixture's members are
    // destroyed.
    SetUrlOpenerForTesting({});
    Log::SetStderrEnabled(true);
  }
  AdNetworkClient& client() { return AdNetworkClient::Get(); }
  std::unique_ptr<BannerView> Banner() {
    return client().CreateBanner("unit", AdSize::SmartBanner, AdPosition::Bottom);
  }
  /// Lets the worker answer what is due, then runs the main thread's share of it.
  void Settle() {
    // The worker goes first: in the other order the frame would run before there was an answer,
    // and the banner's view would not be there when the test looks.
    client().worker().Flush();
    engine.RunFrames(1);
  }

  Engine engine;
  std::vector<std::string> opened;
};

TEST_F(AdClientsTest, ABannerLoadsOnTheWorkerAndShowsInTheBottomStripItHolds) {
  Screen::SetSize(1280, 720);
  client().SetHouseAds({{"PLAY MORE", {0, 0, 1, 1}, Color::white(), "https://example.com/a", ""}});
  Heard heard;
  auto banner = Banner();
  EXPECT_FLOAT_EQ(UISystem::Get().bottomStripHeight(), 50);  // held before anything loads
  banner->SetHandlers(Listen(heard));
  banner->LoadAd(client().BuildRequest());
  Settle();

  EXPECT_EQ(heard.Events(), std::vector<std::string>{"loaded"});
  // Guards the index below and shows that a single event came in.
  ASSERT_EQ(heard.threads.size(), 1u);
  EXPECT_NE(heard.threads[0], std::this_thread::get_id());
  EXPECT_EQ(heard.threads[0], client().worker().threadId());
  ASSERT_NE(banner->view(), nullptr);
  const Rect r = GameObject::Find("AdBannerButton")->GetComponent<RectTransform>()->GetScreenRect();
  EXPECT_FLOAT_EQ(r.x, 0);
  EXPECT_FLOAT_EQ(r.width, 1280);
  // Screen rects count y downwards, so a strip 50 high in a 720 window starts at 670 and ends at
  // the bottom edge.
  EXPECT_FLOAT_EQ(r.y, 720 - 50);
  EXPECT_FLOAT_EQ(r.height, 50);

  banner->Destroy();
  engine.RunFrames(1);
  EXPECT_EQ(GameObject::Find("AdBannerButton"), nullptr);
  // Destroying the banner gives the strip back as well as removing the button.
  EXPECT_FLOAT_EQ(UISystem::Get().bottomStripHeight(), 0);
}

TEST_F(AdClientsTest, ADestroyedAdHearsNothingOfALoadStillUnderWay) {
  client().SetHouseAds({{"A", {}, {}, "https://example.com", ""}});
  Heard banners, rewarded;
  auto banner = Banner();
  banner->SetHandlers(Listen(banners));
  auto reward = client().CreateRewardedAd("r");
  reward->SetHandlers({[&] { rewarded.Add("loaded"); }, {}, {}, {}, {}, {}});
  {
    // Holds the worker so that both loads are asked for but still unanswered when the ads go away.
    WorkerGate gate(client().worker());
    banner->LoadAd({});
    reward->LoadAd({});
    // The two ads go in different ways: the banner is told to destroy itself but its object lives
    // on, while the rewarded ad's object is deleted outright. Neither may call its handlers
    // afterwards.
    banner->Destroy();
    reward.reset();
  }
  // The gate is open by now and the worker is drained, so the empty lists mean the answers were
  // dropped, not that they are late.
  Settle();
  EXPECT_TRUE(banners.Events().empty());
  EXPECT_TRUE(rewarded.Events().empty());
  EXPECT_EQ(GameObject::Find("AdBannerButton"), nullptr);
}

TEST_F(AdClientsTest, TheFailSettingFailsEveryLoadAndNoPlacementIsReady) {
  AdSettingsService::Get().fail = true;
  // A house ad is on offer, so the failure can only come from the setting and not from having
  // nothing to show.
  client().SetHouseAds({{"A", {}, {}, "https://example.com", ""}});
  Heard heard;
  auto banner = Banner();
  banner->SetHandlers(Listen(heard));
  banner->LoadAd({});
  auto reward = client().CreateRewardedAd("r");
  reward->SetHandlers(
      {{}, [&](const std::string& m) { heard.Add("rewarded failed: " + m); }, {}, {}, {}, {}});
  reward->LoadAd({});
  VideoAdClient::Get().Initialize("1234567", true);
  // Settle flushes the other client's worker, so the video client's is flushed here by itself.
  VideoAdClient::Get().worker().Flush();
  Settle();

  const auto events = heard.Events();
  ASSERT_EQ(events.size(), 2u);
  // A find from the back limited to position 0 is a test for a prefix; the rest of the message is
  // left open.
  EXPECT_EQ(events[0].rfind("failed: No fill", 0), 0u) << events[0];
  EXPECT_EQ(events[1].rfind("rewarded failed: No fill", 0), 0u) << events[1];
  EXPECT_EQ(banner->view(), nullptr);
  // The setting does not stop the service from starting. It keeps the placement from being ready.
  EXPECT_TRUE(VideoAdClient::Get().isInitialized());
  EXPECT_FALSE(VideoAdClient::Get().IsReady("video"));
}

TEST_F(AdClientsTest, VideoPlacementsAreReadyOnlyOnceTheServiceHasStarted) {
  VideoAdClient& video = VideoAdClient::Get();
  {
    WorkerGate gate(video.worker());
    video.Initialize("1234567", false);
    // Initialize has returned but its job is still behind the gate, so asking for the service must
    // not count as having started it.
    EXPECT_FALSE(video.isInitialized());
    EXPECT_FALSE(video.IsReady("video"));
  }
  video.worker().Flush();
  EXPECT_TRUE(video.isInitialized());
  EXPECT_TRUE(video.IsReady("video"));
  // An empty placement name is refused even after the start.
  EXPECT_FALSE(video.IsReady(""));
}

TEST_F(AdClientsTest, WithoutHouseAdsABannerFailsForWantOfFill) {
  Heard heard;
  auto banner = Banner();
  banner->SetHandlers(Listen(heard));
  banner->LoadAd({});
  Settle();
  ASSERT_EQ(heard.Events().size(), 1u);
  EXPECT_EQ(heard.Events()[0], "failed: No fill: no house ad is available");
}

TEST_F(AdClientsTest, AClickOnAHouseBannerOpensItsAddressOrItsScene) {
  bool built = false;
  engine.RegisterScene("promoted", [&] { built = true; });
  // Ads are served in the order of this list, one for each load, so the first click meets the
  // address and the second the scene.
  client().SetHouseAds(
      {{"STORE", {}, {}, "https://example.com/store", ""}, {"MODE", {}, {}, "", "promoted"}});
  Heard heard;
  auto banner = Banner();
  banner->SetHandlers(Listen(heard));
  banner->LoadAd({});
  Settle();
  ASSERT_TRUE(UISystem::Get().Click("AdBannerButton"));
  // The events that follow the click also come through the worker, so they are complete only after
  // this flush.
  client().worker().Flush();
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/store"});
  EXPECT_EQ(heard.Events(), (std::vector<std::string>{"loaded", "opening", "leaving", "closed"}));

  banner->LoadAd({});  // the next house ad in turn
  Settle();
  EXPECT_EQ(banner->ad().scene, "promoted");
  ASSERT_TRUE(UISystem::Get().Click("AdBannerButton"));
  // No frame runs between the click and this check: the scene is loaded within the click.
  EXPECT_TRUE(built);
  EXPECT_EQ(engine.active_scene(), "promoted");
}

TEST_F(AdClientsTest, RootCanvasesLayOutAboveTheStripInEveryWindowShape) {
  GameObject* hud = GameObject::Create("Hud");
  hud->AddComponent<Canvas>()->screenMatchMode = Canvas::ScreenMatchMode::Shrink;
  GameObject* bottomBar = GameObject::Create("Bar", &hud->transform());
  auto* rt = bottomBar->AddComponent<RectTransform>();
  // The bar spans the width and sits on the canvas's bottom edge, so its lower end marks where the
  // canvas ends, whatever scale the canvas uses.
  rt->anchorMin = {0, 0};
  rt->anchorMax = {1, 0};
  rt->pivot = {0.5f, 0};
  rt->sizeDelta = {0, 40};
  // No ad is loaded here; the banner's existence is enough to hold the strip.
  auto banner = Banner();
  // At 1280x720 the strip is 50 high, so the bar must end at 670. The last shape, 1600x360, is
  // still set when the banner goes.
  for (auto [w, h] : {std::pair{1280, 720}, {1920, 1080}, {720, 1280}, {1600, 360}}) {
    Screen::SetSize(w, h);
    const Rect r = rt->GetScreenRect();
    EXPECT_FLOAT_EQ(r.yMax(), static_cast<float>(h) - SmartBannerHeight(static_cast<float>(h)))
        << w << "x" << h;
  }
  banner.reset();
  // With the banner gone the canvas reaches the bottom of the 360-high window again.
  EXPECT_FLOAT_EQ(rt->GetScreenRect().yMax(), 360);
}

// ---- The settings file

class AdSettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { Log::SetStderrEnabled(false); }
  void TearDown() override { Log::SetStderrEnabled(true); }
  std::filesystem::path Write(const std::string& text) {
    const auto file = folder.path() / kAdSettingsFile;
    // Binary mode writes the text byte for byte, so line breaks and sizes are what the case says
    // on every platform.
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  test_util::TempFolder folder;
};

TEST_F(AdSettingsFileTest, NoFileGivesTheDefaultsSilentlyAndAGoodFileIsTakenWhole) {
  LogCapture log;
  const AdSettings defaults;
  const AdSettings none = LoadAdSettings(folder.path() / kAdSettingsFile);
  EXPECT_EQ(none.storePage, defaults.storePage);
  EXPECT_EQ(none.videoGameId, defaults.videoGameId);

  // The address has its scheme in capitals: it is accepted as https and kept as written.
  const AdSettings s = LoadAdSettings(Write(R"({"applicationId": "app~1", "bannerUnitId": "b/2",
      "rewardedUnitId": "r/3", "videoGameId": "7654321", "videoGameId2": "54321",
      "storePage": "HTTPS://store.example/hordetown", "fail": true, "loadDelaySeconds": 0.25})"));
  EXPECT_EQ(s.applicationId, "app~1");
  EXPECT_EQ(s.bannerUnitId, "b/2");
  EXPECT_EQ(s.rewardedUnitId, "r/3");
  EXPECT_EQ(s.videoGameId, "7654321");
  EXPECT_EQ(s.videoGameId2, "54321");
  EXPECT_EQ(s.storePage, "HTTPS://store.example/hordetown");
  EXPECT_TRUE(s.fail);
  EXPECT_DOUBLE_EQ(s.loadDelaySeconds, 0.25);
  // The capture covers both loads, so neither the absent file nor the good one may warn.
  EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

TEST_F(AdSettingsFileTest, ADamagedOrHostileFileGivesOneLineNamingItAndTheDefaults) {
  const std::vector<std::string> cases = {
      "{\"bannerUnitId\": \"b/2\"",              // cut short
      "[1, 2, 3]",                               // not an object
      R"({"bannerUnitId": 12})",                 // wrong type
      R"({"storePage": "file:///etc/passwd"})",  // not http or https
      "{\"storePage\": \"javascript:alert(1)\"}",
      R"({"storePage": "https://a.example/\nFAKE"})",     // a line break in it
      R"({"applicationId": "app\u001b[31m"})",            // terminal sequence
      R"({"videoGameId": ""})",                           // empty identifier
      R"({"loadDelaySeconds": -1})",                      // out of range
      R"({"fail": "yes"})",                               //
      std::string(kAdSettingsMaxBytes + 1, ' ') + "{}",   // too big
      std::string(20000, '[') + std::string(20000, ']'),  // deep nesting
  };
  const AdSettings defaults;
  for (const std::string& text : cases) {
    // A fresh capture for each case, so the count of one warning is not a sum over the cases
    // before it.
    LogCapture log;
    const auto file = Write(text);
    const AdSettings s = LoadAdSettings(file);
    // A file is refused as a whole. The first case is cut off after a readable "b/2", and even
    // that value must not be kept. The message quotes at most 60 characters, as two of the cases
    // are huge.
    EXPECT_EQ(s.bannerUnitId, defaults.bannerUnitId) << text.substr(0, 60);
    EXPECT_EQ(s.storePage, defaults.storePage) << text.substr(0, 60);
    EXPECT_EQ(s.applicationId, defaults.applicationId) << text.substr(0, 60);
    // One warning in all, and one that names the file: together they show that it is the same
    // line.
    EXPECT_EQ(log.Count(LogLevel::Warning), 1) << text.substr(0, 60);
    EXPECT_EQ(log.Count(LogLevel::Warning, file.string()), 1) << text.substr(0, 60);
  }
}

TEST_F(AdSettingsFileTest, AFolderInThePlaceOfTheFileIsNamedAndSkipped) {
  LogCapture log;
  const auto file = folder.path() / kAdSettingsFile;
  // Something does exist at the path, so this is not the silent case of a file that is absent.
  std::filesystem::create_directory(file);
  EXPECT_EQ(LoadAdSettings(file).storePage, AdSettings{}.storePage);
  EXPECT_EQ(log.Count(LogLevel::Warning, file.string() + ": it is not a regular file"), 1);
}

TEST_F(AdSettingsFileTest, TheEngineReadsTheFileInItsDataFolder) {
  // Written before the engine is made, because its constructor is what reads the file.
  Write(R"({"storePage": "https://store.example/x"})");
  EngineOptions o;
  o.data_folder = folder.path();
  Engine engine(o);
  EXPECT_EQ(AdSettingsService::Get().storePage, "https://store.example/x");
}

}  // namespace
}  // namespace ht
