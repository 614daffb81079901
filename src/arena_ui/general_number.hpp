#pragma once
// Floats as the HUD prints them: whole values without a decimal point (40 reads "40"), others
// with the shortest digits that read back the same (12.5 reads "12.5").

#include <fmt/format.h>

#include <string>

namespace ht {

inline std::string GeneralNumber(float v) { return fmt::format("{}", v); }

}  // namespace ht
