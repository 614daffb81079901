#pragma once
// The advertising services as the arena calls them: the ad network's banner and the video-ad
// service's start-up. Until the advertising clients land these only record the calls in the
// log, so the calls and their order are already in place.

#include <string>
#include <vector>

#include "platform/component.hpp"

namespace ht {

class AdNetworkManager : public Component {
 public:
  int banner_requests = 0;
  /// Loads and shows a banner; returns at once.
  void RequestBanner();
};

/// The video-ad service's client.
class VideoAdService : public Component {
 public:
  /// Game identifiers of the deployment, in configuration order (a settings file fills them).
  std::vector<std::string> gameIds;
  bool initialized = false;
  /// Starts the service with the identifier at `index` of gameIds; returns at once.
  void Initialize(size_t index, bool testMode);
};

}  // namespace ht
