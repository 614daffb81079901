#pragma once
// A scene component that offers the shared time formatter to whoever holds it.

#include <string>

#include "arena_ui/time_formatting.hpp"
#include "platform/component.hpp"

namespace ht {

class TimeFormatting : public Component {
 public:
  std::string FloatToTime(float toConvert, const std::string& format) const {
    return ht::FloatToTime(toConvert, format);
  }
};

}  // namespace ht
