#pragma once
// The ad network's banner. Until the advertising client lands this only records the request in
// the log, so the round's calls and their order are already in place.

#include "platform/component.hpp"

namespace ht {

class AdNetworkManager : public Component {
 public:
  int banner_requests = 0;
  /// Loads and shows a banner; returns at once.
  void RequestBanner();
};

}  // namespace ht
