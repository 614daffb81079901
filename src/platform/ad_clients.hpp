#pragma once
// The two advertising clients the game talks to: a video-ad service and an ad network (banners
// and rewarded ads). These are the offline clients the game ships with: they never touch the
// network and collect nothing; the banners they serve are the game's own house ads. Like a
// network client they answer on a worker thread of their own, after AdSettings'
// loadDelaySeconds, and AdSettings' `fail` makes every load fail.
//
// Threads: every operation is for the main thread. Event handlers run on the client's worker
// thread, so they must not touch game state (hand work over with the engine's dispatch queue);
// a handler must not call back into the ad it belongs to. Once Destroy() (or the destructor)
// of an ad has returned, none of its handlers runs again.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"

namespace ht {

class DispatchQueue;
class GameObject;

/// Jobs run on a thread of their own, each once its delay has passed, in order of due time.
class AdWorker {
 public:
  AdWorker();
  /// Stops the thread; jobs not run yet are dropped.
  ~AdWorker();
  AdWorker(const AdWorker&) = delete;
  AdWorker& operator=(const AdWorker&) = delete;

  /// Runs `job` on the worker `delaySeconds` (wall time) from now. Safe from any thread.
  void Post(double delaySeconds, std::function<void()> job);
  /// Waits until every job due by now has run (tests; loads with a long delay are not waited
  /// for). Never call it from the worker.
  void Flush();
  std::thread::id threadId() const { return thread_.get_id(); }

 private:
  using SteadyTime = std::chrono::steady_clock::time_point;
  struct Job {
    SteadyTime due;
    uint64_t order;
    std::function<void()> fn;
  };
  void Run();
  /// Runs the jobs that are due now, in order.
  void RunDue();

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::vector<Job> jobs_;  // sorted by (due, order)
  uint64_t next_order_ = 0;
  bool stop_ = false;
  bool running_ = false;  // a job is being run
  std::thread thread_;
#ifdef __EMSCRIPTEN__
  // The page has no threads: jobs run on the main thread from the browser's timers, between
  // frames. A timer that fires after the worker is gone finds this empty.
  std::shared_ptr<AdWorker*> self_ = std::make_shared<AdWorker*>(this);
  static void Arm(const std::shared_ptr<AdWorker*>& self, double seconds);
#endif
};

// ---- Video-ad service

class VideoAdClient : public EngineService {
 public:
  explicit VideoAdClient(Engine& engine);
  static VideoAdClient& Get() { return Engine::current().Service<VideoAdClient>(); }

  /// Starts the service for `gameId`; returns at once, the service is up after the load delay.
  /// Each call is its own start-up; the service counts as initialised once any has finished.
  void Initialize(const std::string& gameId, bool testMode);
  bool isInitialized() const { return initialized_.load(); }
  /// Content for `placement` can be shown now: the service is up, has fill, and the name is not
  /// empty. The offline service has fill for every placement unless told to fail.
  bool IsReady(const std::string& placement) const;

  AdWorker& worker() { return worker_; }

 private:
  std::atomic<bool> initialized_{false};
  std::atomic<bool> fill_{false};
  AdWorker worker_;  // last: stopped before the flags go
};

// ---- Ad network

/// A request with no keywords and no targeting.
struct AdRequest {};

enum class AdSize { SmartBanner };  ///< full window width, height by the window (SmartBannerHeight)
enum class AdPosition { Bottom };

/// A banner of the game's own. Exactly one of `url` and `scene` is meant to be set: a click
/// opens the address in the browser, or loads the scene.
struct HouseAd {
  std::string headline;
  Color background{0.12f, 0.12f, 0.14f, 1};
  Color textColor = Color::white();
  std::string url;
  std::string scene;
};

struct BannerHandlers {
  std::function<void()> loaded;
  std::function<void(const std::string& message)> failedToLoad;
  std::function<void()> opening;
  std::function<void()> closed;
  std::function<void()> leavingApplication;
};

struct Reward {
  std::string type;
  double amount = 0;
};

struct RewardedAdHandlers {
  std::function<void()> loaded;
  std::function<void(const std::string& message)> failedToLoad;
  std::function<void()> opening;
  std::function<void(const std::string& message)> failedToShow;
  std::function<void(const Reward& reward)> userEarnedReward;
  std::function<void()> closed;
};

class AdNetworkClient;

/// A banner slot on the screen. While it lives it holds the window's bottom strip (see
/// UISystem::bottomStripHeight); once loaded it shows its house ad there.
class BannerView {
 public:
  ~BannerView() { Destroy(); }
  BannerView(const BannerView&) = delete;
  BannerView& operator=(const BannerView&) = delete;

  void SetHandlers(BannerHandlers handlers);
  /// Asks for an ad; the answer (loaded or failed) comes on the worker.
  void LoadAd(const AdRequest& request);
  /// Takes the banner off the screen and detaches its handlers. Safe to call twice.
  void Destroy();

  const std::string& unitId() const { return unit_id_; }
  /// The ad has loaded (it shows from the next main-thread drain on).
  bool isLoaded() const;
  /// The banner's object on the screen once shown; none before, or after Destroy.
  GameObject* view() const { return view_.get(); }
  /// What the banner shows (or will, once loaded).
  const HouseAd& ad() const { return ad_; }

  struct State;  // shared with the worker's jobs

 private:
  friend class AdNetworkClient;
  BannerView(AdNetworkClient& client, std::string unitId);
  void Show();
  void Click();

  AdNetworkClient& client_;
  std::string unit_id_;
  std::shared_ptr<State> state_;
  HouseAd ad_;
  Ref<GameObject> view_;
  bool holds_strip_ = false;
};

/// A rewarded ad. The game only loads it; the offline client has no video to show.
class RewardedAd {
 public:
  ~RewardedAd();
  RewardedAd(const RewardedAd&) = delete;
  RewardedAd& operator=(const RewardedAd&) = delete;

  void SetHandlers(RewardedAdHandlers handlers);
  void LoadAd(const AdRequest& request);
  bool isLoaded() const;
  const std::string& unitId() const { return unit_id_; }

  struct State;

 private:
  friend class AdNetworkClient;
  RewardedAd(AdNetworkClient& client, std::string unitId);

  AdNetworkClient& client_;
  std::string unit_id_;
  std::shared_ptr<State> state_;
};

class AdNetworkClient : public EngineService {
 public:
  explicit AdNetworkClient(Engine& engine);
  ~AdNetworkClient() override;
  static AdNetworkClient& Get() { return Engine::current().Service<AdNetworkClient>(); }

  /// Whether the app pauses while an ad covers it (honoured on iOS only; kept for the record).
  void SetiOSAppPauseOnBackground(bool pause) { pause_on_background_ = pause; }
  bool pauseOnBackground() const { return pause_on_background_; }
  /// Starts the client for the account; returns at once.
  void Initialize(const std::string& applicationId);
  bool isInitialized() const { return initialized_.load(); }
  AdRequest BuildRequest() const { return {}; }

  std::unique_ptr<BannerView> CreateBanner(const std::string& unitId, AdSize size,
                                           AdPosition position);
  std::unique_ptr<RewardedAd> CreateRewardedAd(const std::string& unitId);

  /// The house ads banners take in turn; none means every banner load fails for want of fill.
  void SetHouseAds(std::vector<HouseAd> ads) { house_ads_ = std::move(ads); }
  const std::vector<HouseAd>& houseAds() const { return house_ads_; }

  /// Banner and rewarded loads asked for so far (each LoadAd call).
  int bannerLoads() const { return banner_loads_; }
  int rewardedLoads() const { return rewarded_loads_; }

  AdWorker& worker() { return worker_; }
  DispatchQueue& dispatch() { return dispatch_; }

 private:
  friend class BannerView;
  friend class RewardedAd;
  Engine& engine_;
  DispatchQueue& dispatch_;
  bool pause_on_background_ = false;
  std::atomic<bool> initialized_{false};
  std::vector<HouseAd> house_ads_;
  size_t next_house_ad_ = 0;
  int banner_loads_ = 0;
  int rewarded_loads_ = 0;
  AdWorker worker_;  // last: stopped first, so no job outlives what it reads
};

}  // namespace ht
