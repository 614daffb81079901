#pragma once
// The deployment's advertising settings: account identifiers, the store page and how the
// offline ad clients behave. They come from "ads.json" in the data folder; anything missing
// keeps its default, so a fresh install works with no file at all.

#include <filesystem>
#include <string>

#include "platform/engine.hpp"

namespace ht {

struct AdSettings {
  // Ad network account.
  std::string applicationId = "ca-app-pub-0000000000000000~0000000000";
  std::string bannerUnitId = "ca-app-pub-0000000000000000/0000000001";
  std::string rewardedUnitId = "ca-app-pub-0000000000000000/0000000002";
  // Video-ad service: the app's identifier (seven digits) and the second one (five digits).
  std::string videoGameId = "3000000";
  std::string videoGameId2 = "30000";
  /// Opened by the rate control and by the store-page house banner; http or https only.
  std::string storePage = "https://play.google.com/store/apps/details?id=com.hordetown.arena";
  /// Offline clients: every load and every video placement fails (tests, demos of the empty
  /// banner slot).
  bool fail = false;
  /// Offline clients: wall seconds from a load (or start-up) request to its answer.
  double loadDelaySeconds = 0.5;
};

/// The settings file's name inside the data folder.
inline constexpr const char* kAdSettingsFile = "ads.json";
/// Largest settings file read, in bytes; a bigger one is taken as damaged.
inline constexpr std::uintmax_t kAdSettingsMaxBytes = 64 * 1024;

/// Reads `file`. A missing file gives the defaults silently. A file that cannot be read or
/// parsed, is too big, holds a value of the wrong type or shape, or names a store page that is
/// not http or https gives one warning line naming the file, and the defaults (all of them: a
/// half-applied file would mix two deployments).
AdSettings LoadAdSettings(const std::filesystem::path& file);

/// The engine's settings, read once from its data folder (defaults when it has none). Tests
/// may change `settings` before the clients use them.
class AdSettingsService : public EngineService {
 public:
  explicit AdSettingsService(Engine& engine);
  static AdSettings& Get() { return Engine::current().Service<AdSettingsService>().settings; }
  AdSettings settings;
};

}  // namespace ht
