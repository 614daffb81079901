/*
 * Connects the video-ad client at Awake and answers ShowAd by sending the player out of the round.
 */
#include "ads/ad_manager.hpp"

#include "arena_ui/ui_manager.hpp"
#include "platform/ad_clients.hpp"
#include "platform/ad_settings.hpp"
#include "platform/log.hpp"

namespace ht {

namespace {
const char* Flag(bool b) { return b ? "True" : "False"; }
}  // namespace

void AdManager::Awake() {
  // An identifier set beforehand wins; the setting fills only an empty one and stays in the field.
  if (gameID.empty()) gameID = AdSettingsService::Get().videoGameId;
  VideoAdClient::Get().Initialize(gameID, testMode);
}

void AdManager::ShowAd(const std::string& zone) {
  ZoneAds = zone;
  VideoAdClient& service = VideoAdClient::Get();
  // Readiness affects only the log; the call on UIManager follows either way.
  if (!service.IsReady(zone))
    Log::Error("isInitialized {} ZoneAds = {} IsReady {}", Flag(service.isInitialized()), ZoneAds,
               Flag(service.IsReady(ZoneAds)));
  if (UIManager::instance) UIManager::instance->RepeatGame(false);
}

}  // namespace ht
