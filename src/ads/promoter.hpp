#pragma once
// A control's link out of the game: opens the address the control carries in the browser.

#include <string>

#include "platform/component.hpp"

namespace ht {

class Promoter : public Component {
 public:
  /// Opens `url` outside the game (http and https only; refused otherwise, with a log line).
  void OpenURL(const std::string& url);
};

}  // namespace ht
