#include "ads/ad_network_manager.hpp"

#include "platform/log.hpp"

namespace ht {

void AdNetworkManager::RequestBanner() {
  ++banner_requests;
  Log::Info("RequestBanner");
}

}  // namespace ht
