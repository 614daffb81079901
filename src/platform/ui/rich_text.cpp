/*
 * Splits tagged text into runs of one colour and size, in three passes: collect the tags, pair
 * them, then cut the text at the paired ones. Pairing has to finish before any cutting, because
 * whether an opening tag is markup or literal text depends on what follows it. A stack of styles,
 * with the base style at the bottom, gives each stretch its look. RichTextCache sits in front of
 * the parser and keeps the last result together with the inputs it was made from.
 */
#include "platform/ui/rich_text.hpp"

#include <array>
#include <cstdint>

namespace ht {
namespace {

enum class TagKind : uint8_t { ColorOpen, ColorClose, SizeOpen, SizeClose };

struct Tag {
  // The end offset is one past the '>', so it is also where the text after the tag begins.
  size_t begin = 0, end = 0;  // byte range of the tag, '<' to '>' inclusive
  TagKind kind = TagKind::ColorOpen;
  Color color;
  int size = 0;
  bool matched = false;
};

struct Style {
  Color color;
  int size;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct NamedColor {
  std::string_view name;
  uint8_t r, g, b;
};

// The colour names the tag understands, as 8-bit channels.
constexpr std::array<NamedColor, 22> kNamedColors{{
    {"aqua", 0, 255, 255},        {"black", 0, 0, 0},      {"blue", 0, 0, 255},
    {"brown", 165, 42, 42},       {"cyan", 0, 255, 255},   {"darkblue", 0, 0, 160},
    {"fuchsia", 255, 0, 255},     {"green", 0, 128, 0},    {"grey", 128, 128, 128},
    {"lightblue", 173, 216, 230}, {"lime", 0, 255, 0},     {"magenta", 255, 0, 255},
    {"maroon", 128, 0, 0},        {"navy", 0, 0, 128},     {"olive", 128, 128, 0},
    {"orange", 255, 165, 0},      {"purple", 128, 0, 128}, {"red", 255, 0, 0},
    {"silver", 192, 192, 192},    {"teal", 0, 128, 128},   {"white", 255, 255, 255},
    {"yellow", 255, 255, 0},
}};

// Largest accepted <size=N>, reference pixels; anything larger is treated as a typo.
constexpr int kMaxTagSize = 1000;

// Capping the length at four digits before adding them up keeps n far from overflow. Leading zeros
// pass ("0012" gives 12), while "0", "1001" and signs are refused, and out is then left untouched.
bool ParseSize(std::string_view v, int& out) {
  if (v.empty() || v.size() > 4) return false;
  int n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n <= 0 || n > kMaxTagSize) return false;
  out = n;
  return true;
}

// Reads a tag starting at text[at] == '<'; false when the characters there are not one.
bool ReadTag(std::string_view text, size_t at, Tag& tag) {
  // The nearest '>' closes the candidate, whatever lies between. In "a < b <size=20>" the first
  // '<' yields a body that matches no tag, and the caller's search then reaches the real tag at
  // the second '<'.
  const size_t close = text.find('>', at);
  if (close == std::string_view::npos) return false;
  const std::string_view body = text.substr(at + 1, close - at - 1);
  tag.begin = at;
  tag.end = close + 1;
  if (body == "/color") {
    tag.kind = TagKind::ColorClose;
    return true;
  }
  if (body == "/size") {
    tag.kind = TagKind::SizeClose;
    return true;
  }
  constexpr std::string_view kColor = "color=", kSize = "size=";
  if (body.substr(0, kColor.size()) == kColor) {
    tag.kind = TagKind::ColorOpen;
    return ParseTagColor(body.substr(kColor.size()), tag.color);
  }
  if (body.substr(0, kSize.size()) == kSize) {
    tag.kind = TagKind::SizeOpen;
    return ParseSize(body.substr(kSize.size()), tag.size);
  }
  return false;
}

bool Opens(TagKind k) { return k == TagKind::ColorOpen || k == TagKind::SizeOpen; }
TagKind OpenerOf(TagKind close) {
  return close == TagKind::ColorClose ? TagKind::ColorOpen : TagKind::SizeOpen;
}

// Pairs every closing tag with the innermost open tag of its kind. Open tags nested inside that
// pair which were never closed stay unmatched, as do closings with nothing to close.
void MatchTags(std::vector<Tag>& tags) {
  std::vector<size_t> open;
  for (size_t i = 0; i < tags.size(); ++i) {
    if (Opens(tags[i].kind)) {
      open.push_back(i);
      continue;
    }
    const TagKind want = OpenerOf(tags[i].kind);
    for (size_t d = open.size(); d-- > 0;) {
      if (tags[open[d]].kind != want) continue;
      tags[open[d]].matched = tags[i].matched = true;
      // Drops the opener and everything opened after it, so paired tags always nest properly. In
      // "<color=red><size=20>x</color></size>" the colour pair matches and discards the size
      // opener; the later </size> finds nothing open, and both size tags print as text.
      open.resize(d);
      break;
    }
  }
}

// Merging with the previous run matters when a tag changes nothing, such as a colour equal to the
// current one: the text on both sides still forms a single run.
void Append(std::vector<TextRun>& out, std::string_view chars, const Style& s) {
  if (chars.empty()) return;
  if (!out.empty() && out.back().color == s.color && out.back().size == s.size) {
    out.back().text.append(chars);
    return;
  }
  out.push_back({std::string(chars), s.color, s.size});
}

}  // namespace

// Writes out only on success. Names must match exactly, in lower case; hex digits may be either
// case, and six digits leave alpha at 255, so "#ff8000" gives 255, 128, 0, 255.
bool ParseTagColor(std::string_view v, Color& out) {
  if (!v.empty() && v[0] == '#') {
    const std::string_view hex = v.substr(1);
    if (hex.size() != 6 && hex.size() != 8) return false;
    int bytes[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < hex.size(); i += 2) {
      const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
      if (hi < 0 || lo < 0) return false;
      bytes[i / 2] = hi * 16 + lo;
    }
    out = Color::FromBytes(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
  }
  for (const NamedColor& n : kNamedColors) {
    if (n.name == v) {
      out = Color::FromBytes(n.r, n.g, n.b);
      return true;
    }
  }
  return false;
}

void ParseRichText(std::string_view text, Color baseColor, int baseSize,
                   std::vector<TextRun>& out) {
  out.clear();
  // 1. Find every well-formed tag.
  std::vector<Tag> tags;
  // Resuming one character on, not after the '>', lets a real tag inside a rejected candidate be
  // found. Accepted tags cannot contain '<', so they never overlap.
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    Tag tag;
    if (ReadTag(text, at, tag)) tags.push_back(tag);
  }
  // 2. Pair them; unpaired ones will be printed as they are.
  MatchTags(tags);
  // 3. Walk the text, switching style at paired tags.
  std::vector<Style> styles{{baseColor, baseSize}};
  size_t pos = 0;
  for (const Tag& tag : tags) {
    // Since pos stays where it is, the characters of an unpaired tag fall into the next stretch
    // appended and show literally.
    if (!tag.matched) continue;
    Append(out, text.substr(pos, tag.begin - pos), styles.back());
    pos = tag.end;
    // Starting from the current style means a size tag inside a colour tag keeps the colour, and
    // the other way round.
    Style next = styles.back();
    switch (tag.kind) {
      case TagKind::ColorOpen:
        next.color = tag.color;
        styles.push_back(next);
        break;
      case TagKind::SizeOpen:
        next.size = tag.size;
        styles.push_back(next);
        break;
      case TagKind::ColorClose:
      case TagKind::SizeClose:
        // Proper nesting guarantees that the top entry is the one this tag's opener pushed, so the
        // base style is never popped.
        styles.pop_back();
        break;
    }
  }
  Append(out, text.substr(pos), styles.back());
}

std::vector<TextRun> ParseRichText(std::string_view text, Color baseColor, int baseSize) {
  std::vector<TextRun> out;
  ParseRichText(text, baseColor, baseSize, out);
  return out;
}

const std::vector<TextRun>& RichTextCache::Get(const std::string& text, Color color, int size,
                                               bool rich) {
  // The valid_ flag forces the first call to fill the runs. The returned reference points into the
  // cache, and its contents are replaced by the next call with different arguments.
  if (valid_ && text == text_ && color == color_ && size == size_ && rich == rich_) return runs_;
  text_ = text;
  color_ = color;
  size_ = size;
  rich_ = rich;
  valid_ = true;
  if (rich) {
    ParseRichText(text, color, size, runs_);
  } else {
    runs_.clear();
    if (!text.empty()) runs_.push_back({text, color, size});
  }
  return runs_;
}

}  // namespace ht
