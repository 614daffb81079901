/*
 * Serves house banners and rewarded-ad loads offline, with the delayed answers of a real network.
 * A request on the main thread reads the settings, picks a house ad if it is for a banner, and
 * posts a job to an AdWorker. The job reaches its ad through a weak pointer to a shared State,
 * whose mutex, destroyed flag and load serial decide whether the answer still counts. A loaded
 * banner is then built on the main thread through the dispatch queue. AdWorker has two bodies:
 * browser timers on the page, a thread with a sorted job list elsewhere.
 */
#include "platform/ad_clients.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "platform/ad_settings.hpp"
#include "platform/dispatch_queue.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"
#include "platform/open_url.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {
namespace {

// Handed to failedToLoad by banners and rewarded ads alike when the settings ask for failure.
constexpr const char* kFailMessage = "No fill: the offline ad client is set to fail";
constexpr const char* kNoHouseAdMessage = "No fill: no house ad is available";
/// The banner canvas's reference size: a 320 x 50 banner, scaled to fit the strip.
constexpr Vector2 kBannerReference{320, 50};
constexpr int kBannerFontSize = 20;  ///< reference pixels
/// Banners draw over every other canvas.
constexpr int kBannerSortingOrder = 1000;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Worker

#ifdef __EMSCRIPTEN__

AdWorker::AdWorker() = default;

// Clears the pointer the timers share, so a timer still pending finds null and does nothing but
// free its token.
AdWorker::~AdWorker() { *self_ = nullptr; }

// Keeps the list sorted by due time, then by posting order, so the front is the next job to run. A
// negative delay counts as zero.
void AdWorker::Post(double delaySeconds, std::function<void()> job) {
  const double delay = std::max(0.0, delaySeconds);
  Job j{std::chrono::steady_clock::now() +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(delay)),
        next_order_++, std::move(job)};
  const auto at = std::upper_bound(jobs_.begin(), jobs_.end(), j, [](const Job& a, const Job& b) {
    return a.due < b.due || (a.due == b.due && a.order < b.order);
  });
  jobs_.insert(at, std::move(j));
  Arm(self_, delay);
}

// Starts a one-shot browser timer that drains the due jobs and arms another while jobs remain. It
// takes the shared cell instead of the worker, because the worker may be gone before the timer
// fires.
void AdWorker::Arm(const std::shared_ptr<AdWorker*>& self, double seconds) {
  // The callback accepts one raw pointer, so a heap copy of the shared_ptr travels through it and
  // is deleted at the end. The delay is cut to whole milliseconds plus one: 0.5 s becomes 501, and
  // the negative time of an overdue job becomes 1.
  emscripten_async_call(
      [](void* arg) {
        auto* token = static_cast<std::shared_ptr<AdWorker*>*>(arg);
        if (AdWorker* w = **token) {
          w->RunDue();
          // A browser timer may fire a little before the steady clock says the job is due.
          if (!w->jobs_.empty())
            Arm(*token, std::chrono::duration<double>(w->jobs_.front().due -
                                                      std::chrono::steady_clock::now())
                            .count());
        }
        delete token;
      },
      new std::shared_ptr<AdWorker*>(self), static_cast<int>(std::max(0.0, seconds) * 1000.0) + 1);
}

void AdWorker::Flush() { RunDue(); }

void AdWorker::RunDue() {
  // Read once, so a job that posts delayed work leaves it to a later timer instead of prolonging
  // this loop.
  const SteadyTime now = std::chrono::steady_clock::now();
  // The running_ test keeps a job that calls Flush from starting the next job inside itself.
  while (!jobs_.empty() && jobs_.front().due <= now && !running_) {
    // Moved out and erased before the call, because fn may Post and shift the list.
    std::function<void()> fn = std::move(jobs_.front().fn);
    jobs_.erase(jobs_.begin());
    running_ = true;
    fn();
    running_ = false;
  }
}

void AdWorker::Run() {}

#else

void AdWorker::RunDue() {}

AdWorker::AdWorker() {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error& e) {
    // Without a thread no ad ever answers: the banner slot stays empty, the game goes on.
    Log::Error("Ads: cannot start the worker thread: {}", e.what());
  }
}

AdWorker::~AdWorker() {
  {
    // stop_ is set under the mutex, so Run cannot test it and then miss the wake-up before it
    // starts waiting.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // The thread is not joinable if its start failed. Otherwise join lets the job in progress finish
  // before the members go.
  if (thread_.joinable()) thread_.join();
}

void AdWorker::Post(double delaySeconds, std::function<void()> job) {
  const auto delay = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(std::max(0.0, delaySeconds)));
  {
    std::lock_guard lock(mutex_);
    // The due time and order number are taken under the lock. Jobs due at the same instant then
    // run in posting order: order 4 goes before order 5.
    Job j{std::chrono::steady_clock::now() + delay, next_order_++, std::move(job)};
    const auto at = std::upper_bound(jobs_.begin(), jobs_.end(), j, [](const Job& a, const Job& b) {
      return a.due < b.due || (a.due == b.due && a.order < b.order);
    });
    jobs_.insert(at, std::move(j));
  }
  // The new job may be due before the one Run is sleeping for, so Run has to look at the front
  // again.
  wake_.notify_all();
}

// Without a thread nothing would signal idle_, so it returns at once. The time is fixed before
// waiting: with one job due now and another in 0.5 s, it waits for the first and leaves the
// second.
void AdWorker::Flush() {
  if (!thread_.joinable()) return;
  const SteadyTime now = std::chrono::steady_clock::now();
  std::unique_lock lock(mutex_);
  idle_.wait(lock,
             [&] { return stop_ || (!running_ && (jobs_.empty() || jobs_.front().due > now)); });
}

// Holds the mutex except while it sleeps or runs a job. It signals idle_ before each sleep, when
// nothing is due and a waiting Flush can go on.
void AdWorker::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (jobs_.empty()) {
      idle_.notify_all();
      wake_.wait(lock);
      continue;
    }
    // A copy: the wait reads it again after unlocking, when a Post may have moved the jobs.
    if (const SteadyTime due = jobs_.front().due; due > std::chrono::steady_clock::now()) {
      idle_.notify_all();
      // A Post or the destructor can end this wait early, so the loop tests stop_ and the front
      // again.
      wake_.wait_until(lock, due);
      continue;
    }
    std::function<void()> fn = std::move(jobs_.front().fn);
    jobs_.erase(jobs_.begin());
    // The job has left the list but is not finished; this flag keeps Flush waiting for it.
    running_ = true;
    // Unlocked so that the job itself can Post and other threads are not held up while it runs.
    lock.unlock();
    fn();
    lock.lock();
    running_ = false;
  }
  idle_.notify_all();
}

#endif

// ---------------------------------------------------------------------------------------------
// Video-ad service

VideoAdClient::VideoAdClient(Engine&) {}

void VideoAdClient::Initialize(const std::string& gameId, bool testMode) {
  const AdSettings& s = AdSettingsService::Get();
  Log::Info("Video ads: initialise game {}{}", gameId, testMode ? ", test mode" : "");
  // Copied here, so the worker does not read settings that belong to the main thread.
  const bool fill = !s.fail;
  worker_.Post(s.loadDelaySeconds, [this, fill] {
    // Stored before initialized_, so a reader that sees the service up also sees its fill.
    fill_.store(fill);
    initialized_.store(true);
  });
}

bool VideoAdClient::IsReady(const std::string& placement) const {
  return initialized_.load() && fill_.load() && !placement.empty();
}

// ---------------------------------------------------------------------------------------------
// Banners

// What the worker's jobs and the main thread share. The mutex is held while a handler runs, so
// Destroy waits for a running handler and none starts after it.
struct BannerView::State {
  std::mutex mutex;
  BannerHandlers handlers;
  bool destroyed = false;
  bool loaded = false;
  uint64_t load_serial = 0;     // a newer LoadAd makes an older answer moot
  BannerView* owner = nullptr;  // main thread only
};

BannerView::BannerView(AdNetworkClient& client, std::string unitId)
    : client_(client), unit_id_(std::move(unitId)), state_(std::make_shared<State>()) {
  // Lets clicks and queued main-thread work find the banner; Destroy clears it. The strip is held
  // from here on, even if no ad ever loads.
  state_->owner = this;
  UISystem::Get().HoldBottomStrip();
  holds_strip_ = true;
}

void BannerView::SetHandlers(BannerHandlers handlers) {
  std::lock_guard lock(state_->mutex);
  // Handlers set after Destroy are dropped, which keeps its promise that none runs again.
  if (!state_->destroyed) state_->handlers = std::move(handlers);
}

bool BannerView::isLoaded() const {
  std::lock_guard lock(state_->mutex);
  return state_->loaded;
}

void BannerView::LoadAd(const AdRequest&) {
  const AdSettings& s = AdSettingsService::Get();
  ++client_.banner_loads_;
  std::string failure;
  if (s.fail) {
    failure = kFailMessage;
  } else if (client_.house_ads_.empty()) {
    failure = kNoHouseAdMessage;
  } else {
    // House ads take turns; no game randomness is spent on them.
    ad_ = client_.house_ads_[client_.next_house_ad_++ % client_.house_ads_.size()];
  }
  uint64_t serial = 0;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->destroyed) return;
    // Marks earlier requests as stale. If two loads are asked for in quick succession, they get
    // serials 1 and 2, and the first answer finds 2 stored and returns without calling a handler.
    serial = ++state_->load_serial;
    state_->loaded = false;
  }
  // Weak, so a pending answer does not keep the state of a removed banner alive.
  std::weak_ptr<State> weak = state_;
  DispatchQueue* dispatch = &client_.dispatch_;
  client_.worker_.Post(s.loadDelaySeconds, [weak, serial, failure, dispatch] {
    const std::shared_ptr<State> st = weak.lock();
    if (!st) return;
    std::lock_guard lock(st->mutex);
    if (st->destroyed || st->load_serial != serial) return;
    if (!failure.empty()) {
      if (st->handlers.failedToLoad) st->handlers.failedToLoad(failure);
      return;
    }
    st->loaded = true;
    if (st->handlers.loaded) st->handlers.loaded();
    // Putting it on the screen is game-side work: the main thread does it.
    dispatch->Enqueue([weak, serial] {
      const std::shared_ptr<State> main = weak.lock();
      if (!main || !main->owner) return;
      {
        std::lock_guard relock(main->mutex);
        if (main->destroyed || main->load_serial != serial) return;
      }
      main->owner->Show();
    });
  });
}

// Builds the banner as a canvas holding a full-size button with a text on it. The view of an
// earlier load is hidden and destroyed first, so a reload leaves one banner.
void BannerView::Show() {
  if (GameObject* old = view_.get()) {
    old->SetActive(false);
    ht::Destroy(old);
  }
  GameObject* root = GameObject::Create("AdBanner");
  auto* canvas = root->AddComponent<Canvas>();
  canvas->area = Canvas::Area::BottomStrip;
  canvas->referenceResolution = kBannerReference;
  canvas->screenMatchMode = Canvas::ScreenMatchMode::Shrink;
  canvas->sortingOrder = kBannerSortingOrder;

  GameObject* face = GameObject::Create("AdBannerButton", &root->transform());
  auto* rect = face->AddComponent<RectTransform>();
  rect->Stretch();
  face->AddComponent<Image>()->color = ad_.background;
  std::weak_ptr<State> weak = state_;
  // Goes through the shared state instead of capturing this, so a click after Destroy finds no
  // owner.
  face->AddComponent<Button>()->onClick.AddListener([weak] {
    if (const std::shared_ptr<State> st = weak.lock(); st && st->owner) st->owner->Click();
  });

  GameObject* label = GameObject::Create("AdBannerText", &face->transform());
  label->AddComponent<RectTransform>()->Stretch();
  auto* text = label->AddComponent<Text>();
  text->text = ad_.headline;
  text->fontSize = kBannerFontSize;
  text->color = ad_.textColor;
  text->alignment = TextAnchor::MiddleCenter;
  text->richText = false;
  view_ = root;
}

void BannerView::Click() {
  std::weak_ptr<State> weak = state_;
  // Runs one handler on the worker, chosen by member pointer. It looks at the state when the job
  // runs, so events still queued when the banner is destroyed are dropped.
  auto raise = [weak](std::function<void()> BannerHandlers::*event) {
    const std::shared_ptr<State> st = weak.lock();
    if (!st) return;
    std::lock_guard lock(st->mutex);
    if (!st->destroyed && st->handlers.*event) (st->handlers.*event)();
  };
  // A local reference, like raise and ad, so the last Post needs nothing from this banner if the
  // scene load has removed it.
  AdWorker& worker = client_.worker_;
  worker.Post(0, [raise] { raise(&BannerHandlers::opening); });
  const HouseAd ad = ad_;  // loading a scene may remove this banner
  if (!ad.url.empty()) {
    worker.Post(0, [raise] { raise(&BannerHandlers::leavingApplication); });
    OpenURL(ad.url);
  } else if (!ad.scene.empty()) {
    if (client_.engine_.HasScene(ad.scene)) {
      client_.engine_.LoadScene(ad.scene);
    } else {
      Log::Warning("Ads: house banner names no scene of this game: \"{}\"", ad.scene);
    }
  }
  worker.Post(0, [raise] { raise(&BannerHandlers::closed); });
}

void BannerView::Destroy() {
  {
    // Taking the mutex waits for a running handler, which is why a handler must not destroy its
    // own banner.
    std::lock_guard lock(state_->mutex);
    state_->destroyed = true;
    state_->loaded = false;
    state_->handlers = {};
    state_->owner = nullptr;
  }
  if (GameObject* v = view_.get()) {
    v->SetActive(false);
    ht::Destroy(v);
  }
  view_.reset();
  // A banner may outlive the engine, and then there is no UI system to give the strip back to.
  // Clearing the flag keeps a second call from releasing it twice.
  if (holds_strip_ && Engine::exists()) UISystem::Get().ReleaseBottomStrip();
  holds_strip_ = false;
}

// ---------------------------------------------------------------------------------------------
// Rewarded ads

struct RewardedAd::State {
  std::mutex mutex;
  RewardedAdHandlers handlers;
  bool destroyed = false;
  bool loaded = false;
  uint64_t load_serial = 0;
};

RewardedAd::RewardedAd(AdNetworkClient& client, std::string unitId)
    : client_(client), unit_id_(std::move(unitId)), state_(std::make_shared<State>()) {}

// A job may already have turned its weak pointer into a strong one, so the state can outlive the
// ad; the flag tells that job to stop.
RewardedAd::~RewardedAd() {
  std::lock_guard lock(state_->mutex);
  state_->destroyed = true;
  state_->handlers = {};
}

void RewardedAd::SetHandlers(RewardedAdHandlers handlers) {
  std::lock_guard lock(state_->mutex);
  state_->handlers = std::move(handlers);
}

bool RewardedAd::isLoaded() const {
  std::lock_guard lock(state_->mutex);
  return state_->loaded;
}

// Works like the banner's load, but needs no house ad and queues nothing for the main thread.
void RewardedAd::LoadAd(const AdRequest&) {
  const AdSettings& s = AdSettingsService::Get();
  ++client_.rewarded_loads_;
  const bool fail = s.fail;
  uint64_t serial = 0;
  {
    std::lock_guard lock(state_->mutex);
    serial = ++state_->load_serial;
    state_->loaded = false;
  }
  std::weak_ptr<State> weak = state_;
  client_.worker_.Post(s.loadDelaySeconds, [weak, serial, fail] {
    const std::shared_ptr<State> st = weak.lock();
    if (!st) return;
    std::lock_guard lock(st->mutex);
    if (st->destroyed || st->load_serial != serial) return;
    if (fail) {
      if (st->handlers.failedToLoad) st->handlers.failedToLoad(kFailMessage);
      return;
    }
    st->loaded = true;
    if (st->handlers.loaded) st->handlers.loaded();
  });
}

// ---------------------------------------------------------------------------------------------
// Client

AdNetworkClient::AdNetworkClient(Engine& engine) : engine_(engine), dispatch_(engine.dispatch()) {}

AdNetworkClient::~AdNetworkClient() = default;

// The fail setting has no effect here, and LoadAd does not wait for the flag.
void AdNetworkClient::Initialize(const std::string& applicationId) {
  Log::Info("Ad network: initialise application {}", applicationId);
  worker_.Post(AdSettingsService::Get().loadDelaySeconds, [this] { initialized_.store(true); });
}

std::unique_ptr<BannerView> AdNetworkClient::CreateBanner(const std::string& unitId, AdSize,
                                                          AdPosition) {
  // The constructor is private to this friend class, so make_unique could not call it. The banner
  // keeps a reference to the client and must not outlive it.
  return std::unique_ptr<BannerView>(new BannerView(*this, unitId));
}

std::unique_ptr<RewardedAd> AdNetworkClient::CreateRewardedAd(const std::string& unitId) {
  return std::unique_ptr<RewardedAd>(new RewardedAd(*this, unitId));
}

}  // namespace ht
