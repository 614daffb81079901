#pragma once
// The arena's link to the video-ad service: started when the scene comes up; ShowAd is what
// the arena's controls call with a placement name. No video is ever presented: every request
// ends back on the arena's main menu.

#include <string>

#include "platform/component.hpp"

namespace ht {

class AdManager : public Component {
 public:
  /// The app's game identifier on the video-ad service; empty: the deployment's setting.
  std::string gameID;
  bool testMode = false;
  std::string ZoneAds;  ///< the zone of the latest ShowAd request

  void Awake() override;
  void ShowAd(const std::string& zone);
};

}  // namespace ht
