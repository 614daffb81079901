#include "arena_ui/time_formatting.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ht {
namespace {

// The values a format can print, all computed from the seconds in single precision.
enum class Field { Minutes, Seconds, Tenths, Hundredths, Thousandths };

struct Fields {
  float minutes;      // floor(x / 60), never folded into hours
  float seconds;      // floor(x) mod 60
  float tenths;       // floor((10x) mod 10)
  float hundredths;   // floor((100x) mod 100)
  float thousandths;  // floor((1000x) mod 1000)

  float Get(Field f) const {
    switch (f) {
      case Field::Minutes:
        return minutes;
      case Field::Seconds:
        return seconds;
      case Field::Tenths:
        return tenths;
      case Field::Hundredths:
        return hundredths;
      case Field::Thousandths:
        return thousandths;
    }
    return 0.0f;
  }
};

// floor((scale * x) mod scale), the product rounded to float first (so 9.99 gives 99
// hundredths, not 98). fmod is the truncating remainder. A product that overflows float only
// happens for x far beyond any whole-second precision, where the fraction is 0 anyway.
float FractionDigits(float x, float scale) {
  const float scaled = scale * x;
  if (!std::isfinite(scaled)) return 0.0f;
  return std::floor(std::fmod(scaled, scale));
}

Fields Compute(float x) {
  return Fields{std::floor(x / 60.0f), std::fmod(std::floor(x), 60.0f), FractionDigits(x, 10.0f),
                FractionDigits(x, 100.0f), FractionDigits(x, 1000.0f)};
}

// One piece of a parsed composite format: literal text, or a field printed with at least
// `minDigits` digits (the '0's of its specifier; '#' digits only print when needed).
struct Piece {
  std::string literal;
  bool isField = false;
  Field field = Field::Seconds;
  int minDigits = 1;
};

using Row = std::vector<Piece>;

// Parses a composite format such as "{0:#0}:{1:00}.{2:000}"; `args` maps argument index to field.
Row Parse(std::string_view composite, const std::vector<Field>& args) {
  Row row;
  size_t i = 0;
  while (i < composite.size()) {
    if (composite[i] != '{') {
      const size_t next = composite.find('{', i);
      row.push_back(Piece{std::string(composite.substr(i, next - i))});
      i = next == std::string_view::npos ? composite.size() : next;
      continue;
    }
    const size_t colon = composite.find(':', i);
    const size_t close = composite.find('}', i);
    const size_t index = static_cast<size_t>(composite[i + 1] - '0');
    const std::string_view specifier = composite.substr(colon + 1, close - colon - 1);
    Piece p;
    p.isField = true;
    p.field = args.at(index);
    p.minDigits = static_cast<int>(specifier.size() - specifier.find('0'));
    row.push_back(std::move(p));
    i = close + 1;
  }
  return row;
}

const std::unordered_map<std::string, Row>& Table() {
  using F = Field;
  static const std::unordered_map<std::string, Row> table = {
      {"00.0", Parse("{0:00}:{1:0}", {F::Seconds, F::Tenths})},
      {"#0.0", Parse("{0:#0}:{1:0}", {F::Seconds, F::Tenths})},
      {"00.00", Parse("{0:00}:{1:00}", {F::Seconds, F::Hundredths})},
      {"00.000", Parse("{0:00}:{1:000}", {F::Seconds, F::Thousandths})},
      {"#00.000", Parse("{0:#00}:{1:000}", {F::Seconds, F::Thousandths})},
      {"#0:00", Parse("{0:#0}:{1:00}", {F::Minutes, F::Seconds})},
      {"#00:00", Parse("{0:#00}:{1:00}", {F::Minutes, F::Seconds})},
      {"0:00.0", Parse("{0:0}:{1:00}.{2:0}", {F::Minutes, F::Seconds, F::Tenths})},
      {"#0:00.0", Parse("{0:#0}:{1:00}.{2:0}", {F::Minutes, F::Seconds, F::Tenths})},
      {"0:00.00", Parse("{0:0}:{1:00}.{2:00}", {F::Minutes, F::Seconds, F::Hundredths})},
      {"#0:00.00", Parse("{0:#0}:{1:00}.{2:00}", {F::Minutes, F::Seconds, F::Hundredths})},
      {"0:00.000", Parse("{0:0}:{1:00}.{2:000}", {F::Minutes, F::Seconds, F::Thousandths})},
      {"#0:00.000", Parse("{0:#0}:{1:00}.{2:000}", {F::Minutes, F::Seconds, F::Thousandths})},
  };
  return table;
}

// A whole, non-negative float value with at least `minDigits` digits; larger values print all
// their digits ("{:.0f}" is exact for whole floats, so huge minute counts cannot overflow an int).
void AppendDigits(std::string& out, float value, int minDigits) {
  const std::string digits = fmt::format("{:.0f}", value);
  for (int pad = minDigits - static_cast<int>(digits.size()); pad > 0; --pad) out += '0';
  out += digits;
}

}  // namespace

// Negative times (the round timer never passes one) print as '-' before the text of the
// magnitude: -75.25 with "#00:00" gives "-01:15". NaN and infinity give "error".
std::string FloatToTime(float toConvert, const std::string& format) {
  const auto& table = Table();
  const auto row = table.find(format);
  if (row == table.end() || !std::isfinite(toConvert)) return "error";
  const bool negative = toConvert < 0.0f;
  const Fields fields = Compute(std::fabs(toConvert));  // fabs also turns -0 into 0
  std::string out = negative ? "-" : "";
  for (const Piece& p : row->second) {
    if (p.isField) {
      AppendDigits(out, fields.Get(p.field), p.minDigits);
    } else {
      out += p.literal;
    }
  }
  return out;
}

}  // namespace ht
