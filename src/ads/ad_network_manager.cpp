#include "ads/ad_network_manager.hpp"

#include "platform/log.hpp"

namespace ht {

void AdNetworkManager::RequestBanner() {
  ++banner_requests;
  Log::Info("RequestBanner");
}

}  // namespace ht

namespace ht {

void VideoAdService::Initialize(size_t index, bool testMode) {
  initialized = true;
  const std::string id = index < gameIds.size() ? gameIds[index] : std::string("(not configured)");
  Log::Info("Video ads: initialise game {}{}", id, testMode ? ", test mode" : "");
}

}  // namespace ht
