/*
 * Strict conversion between UTF-8 bytes and code points, with no state kept between calls.
 * PrintableLine walks its input with DecodeUtf8, takes a length of 0 as a malformed byte, and
 * copies well-formed sequences through as they stand.
 */
#include "platform/utf8.hpp"

#include <algorithm>

namespace ht {

// `at` must be below text.size(), as the lead byte is read unchecked; `code_point` is left
// untouched when 0 is returned.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t c = 0;
  char32_t min = 0;  // smaller values have a shorter form
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, min = 0x10000;
  } else {
    // Continuation bytes, 0xC0 and 0xC1 (overlong forms only) and 0xF5 upwards (past U+10FFFF).
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(at + i);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  // E0 80 AF, for example, decodes to 0x2F, below the 0x800 minimum for three bytes.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  code_point = c;
  return length;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // U+00E9 becomes C3 A9.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string PrintableLine(std::string_view text, std::size_t max_code_points) {
  std::string out;
  // Only a hint: a malformed byte grows to three bytes, so `out` may still reallocate.
  out.reserve(
      std::min<std::size_t>(text.size(), max_code_points ? max_code_points * 4 : text.size()));
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (max_code_points && count == max_code_points) break;
    char32_t c = 0;
    const std::size_t n = DecodeUtf8(text, i, c);
    if (n == 0) {
      // One replacement per malformed byte keeps the count of what was lost visible.
      AppendUtf8(out, 0xFFFD);
      ++count;
      // Stepping one byte finds the next good lead: E2 82 41 gives two replacements, then "A".
      ++i;
      continue;
    }
    i += n;
    // Dropped controls do not count towards the limit.
    if (IsControl(c)) continue;
    out.append(text.data() + i - n, n);
    ++count;
  }
  return out;
}

}  // namespace ht
