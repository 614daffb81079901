#pragma once
// UTF-8 checks for text that comes from outside: files, the keyboard, another program.

#include <cstddef>
#include <string>
#include <string_view>

namespace ht {

/// Decodes the code point that starts at byte `at` of `text` into `code_point` and returns its
/// length in bytes, or 0 when no well-formed sequence starts there (a stray continuation byte,
/// a sequence cut short, an overlong form, a surrogate, or a value above U+10FFFF).
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& code_point);

/// Appends the UTF-8 form of `code_point` (U+FFFD for a value that has none).
void AppendUtf8(std::string& out, char32_t code_point);

/// True for C0 controls, DEL and the C1 controls: characters a terminal or a text line acts on
/// instead of showing.
constexpr bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

/// One line of text to show: every malformed sequence replaced by U+FFFD, control characters
/// dropped, cut to at most `max_code_points` code points (0: no bound).
std::string PrintableLine(std::string_view text, std::size_t max_code_points = 0);

}  // namespace ht
