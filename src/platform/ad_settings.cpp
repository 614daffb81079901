/*
 * Reads the advertising settings from a JSON file and checks each known value before it is used.
 * LoadAdSettings vets the file, parses it and has Apply fill a fresh AdSettings; a problem on the
 * way is thrown and caught in one place, which logs it and falls back to the defaults.
 * AdSettingsService does this once, when it is constructed.
 */
#include "platform/ad_settings.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "platform/log.hpp"
#include "platform/open_url.hpp"

namespace ht {
namespace {

/// Longest identifier accepted (the networks' own are well under 100 characters).
constexpr size_t kMaxIdChars = 128;
/// Longest load delay the offline clients take, seconds.
constexpr double kMaxDelaySeconds = 60;
/// A parser's message quotes what it read; a long one is cut so the warning stays one short line.
constexpr size_t kMaxReasonChars = 160;

using Json = nlohmann::json;

// Carries the reason for a refusal up to the single catch in LoadAdSettings.
struct BadSettings : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Identifiers reach the log and the clients: printable ASCII only, so no file can forge a log
// line or smuggle a terminal sequence.
bool IsPrintableId(const std::string& s) {
  if (s.empty() || s.size() > kMaxIdChars) return false;
  // Space is 0x20 and is refused, as is each byte of an accented UTF-8 letter, such as 0xc3.
  for (unsigned char c : s)
    if (c < 0x21 || c > 0x7e) return false;
  return true;
}

// An absent key leaves out at its default. A key that is present but null is not a string, so it
// is refused.
void ReadId(const Json& obj, const char* key, std::string& out) {
  const auto it = obj.find(key);
  if (it == obj.end()) return;
  if (!it->is_string()) throw BadSettings(fmt::format("\"{}\" is not a string", key));
  std::string v = it->get<std::string>();
  if (!IsPrintableId(v)) throw BadSettings(fmt::format("\"{}\" is not a plain identifier", key));
  out = std::move(v);
}

// Writes into s as it goes, so after a throw s may be half filled and the caller must discard it.
// Unknown keys are ignored.
void Apply(const Json& j, AdSettings& s) {
  if (!j.is_object()) throw BadSettings("the top level is not an object");
  ReadId(j, "applicationId", s.applicationId);
  ReadId(j, "bannerUnitId", s.bannerUnitId);
  ReadId(j, "rewardedUnitId", s.rewardedUnitId);
  ReadId(j, "videoGameId", s.videoGameId);
  ReadId(j, "videoGameId2", s.videoGameId2);
  if (const auto it = j.find("storePage"); it != j.end()) {
    if (!it->is_string()) throw BadSettings("\"storePage\" is not a string");
    std::string url = it->get<std::string>();
    if (!IsOpenableURL(url)) throw BadSettings("\"storePage\" is not an http or https address");
    s.storePage = std::move(url);
  }
  if (const auto it = j.find("fail"); it != j.end()) {
    if (!it->is_boolean()) throw BadSettings("\"fail\" is not true or false");
    s.fail = it->get<bool>();
  }
  if (const auto it = j.find("loadDelaySeconds"); it != j.end()) {
    if (!it->is_number()) throw BadSettings("\"loadDelaySeconds\" is not a number");
    const double d = it->get<double>();
    // NaN compares false with both bounds, so it needs the isfinite test. 0 and 60 are accepted,
    // 60.5 is not.
    if (!std::isfinite(d) || d < 0 || d > kMaxDelaySeconds)
      throw BadSettings(fmt::format("\"loadDelaySeconds\" is outside 0 to {}", kMaxDelaySeconds));
    s.loadDelaySeconds = d;
  }
}

}  // namespace

AdSettings LoadAdSettings(const std::filesystem::path& file) {
  const AdSettings defaults;
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  // Tested before ec, because a missing file may set ec as well and must stay silent.
  if (status.type() == std::filesystem::file_type::not_found) return defaults;
  const std::string name = file.string();
  try {
    if (ec) throw BadSettings(ec.message());
    if (!std::filesystem::is_regular_file(status)) throw BadSettings("it is not a regular file");
    // Measured before reading, so an oversized file is never loaded into memory.
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) throw BadSettings(ec.message());
    if (size > kAdSettingsMaxBytes)
      throw BadSettings(fmt::format("it is over {} bytes", kAdSettingsMaxBytes));
    std::ifstream in(file, std::ios::binary);
    if (!in) throw BadSettings("it cannot be opened");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Json j = Json::parse(text);  // throws on malformed text, never recurses deeply
    // Separate from defaults, so values applied before a failure are lost with it.
    AdSettings s;
    Apply(j, s);
    return s;
  } catch (const std::exception& e) {
    std::string why = e.what();
    // The cut keeps 160 characters and adds three dots, 163 in all.
    if (why.size() > kMaxReasonChars) why = why.substr(0, kMaxReasonChars) + "...";
    Log::Warning("Ad settings {}: {}; using the defaults", name, why);
  }
  return defaults;
}

AdSettingsService::AdSettingsService(Engine& engine) {
  const std::filesystem::path& folder = engine.options().data_folder;
  // With no data folder there is nothing to read, and settings keeps its built-in values.
  if (!folder.empty()) settings = LoadAdSettings(folder / kAdSettingsFile);
}

}  // namespace ht
