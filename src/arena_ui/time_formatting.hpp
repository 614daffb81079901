#pragma once
// Seconds to display text ("01:15", "15:250", ...), shared by the HUD's round timer and the
// TimeFormatting component.

#include <string>

namespace ht {

/// Formats `toConvert` seconds in one of thirteen named formats ("#00:00", "0:00.000", ...;
/// names compared exactly). An unknown or empty name gives "error".
std::string FloatToTime(float toConvert, const std::string& format);

}  // namespace ht
