// libFuzzer target: the rich-text parser. The input is one text as a label would hold it.
// Beyond what the sanitizers catch, it aborts when the runs break what the parser promises.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/rich_text.hpp"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "rich text: %s\n", what);
  std::abort();
}

size_t Count(std::string_view s, char c) {
  size_t n = 0;
  for (char x : s) n += x == c ? 1 : 0;
  return n;
}

// True when `part` can be had from `whole` by leaving characters out.
bool IsSubsequence(std::string_view part, std::string_view whole) {
  size_t j = 0;
  for (size_t i = 0; i < whole.size() && j < part.size(); ++i) {
    if (whole[i] == part[j]) ++j;
  }
  return j == part.size();
}

constexpr int kBaseSize = 14;
constexpr int kMaxTagSize = 1000;  // the parser's largest <size=N>
const ht::Color kBase(0.2f, 0.3f, 0.4f, 1);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<ht::TextRun> runs = ht::ParseRichText(text, kBase, kBaseSize);

  std::string shown;
  for (size_t i = 0; i < runs.size(); ++i) {
    const ht::TextRun& r = runs[i];
    if (r.text.empty()) Fail("an empty run");
    if (r.size != kBaseSize && (r.size < 1 || r.size > kMaxTagSize)) Fail("a size out of range");
    if (i > 0 && runs[i - 1].color == r.color && runs[i - 1].size == r.size)
      Fail("two adjacent runs of one style");
    shown += r.text;
  }
  if (!IsSubsequence(shown, text)) Fail("the runs hold characters the text does not");
  // A tag taken out holds exactly one '<' and one '>'.
  if (Count(text, '<') - Count(shown, '<') != Count(text, '>') - Count(shown, '>'))
    Fail("a tag was cut apart");
  if (text.find('<') == std::string::npos || text.find('>') == std::string::npos) {
    if (shown != text) Fail("a text without tags changed");
    if (!runs.empty() && (runs[0].color != kBase || runs[0].size != kBaseSize))
      Fail("a text without tags lost the base style");
  }

  // The cache gives what a fresh parse gives, and plain text untouched.
  ht::RichTextCache cache;
  if (cache.Get(text, kBase, kBaseSize, true) != runs) Fail("the cache parsed differently");
  if (cache.Get(text, kBase, kBaseSize, true) != runs) Fail("the cache changed on a repeat");
  const std::vector<ht::TextRun>& plain = cache.Get(text, kBase, kBaseSize, false);
  if (text.empty() ? !plain.empty() : (plain.size() != 1 || plain[0].text != text))
    Fail("plain text was not shown as written");
  return 0;
}
