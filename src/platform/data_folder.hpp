#pragma once
// Where the game keeps its stores and its log: one folder per user, chosen once at start-up.

#include <filesystem>
#include <string>

namespace ht {

/// The data folder: `override_dir` when it is not empty (the --data-dir flag, made absolute),
/// else $XDG_DATA_HOME/hordetown when that is set to an absolute path, else
/// $HOME/.local/share/hordetown (the home folder from the user database when $HOME is unset).
/// Empty when none of these is known; callers then keep everything in memory.
std::filesystem::path ResolveDataFolder(const std::string& override_dir);

/// Creates `folder` and its parents when missing. Never throws; logs one error line and
/// returns false when the folder cannot be made (or a file stands in its place).
bool EnsureFolder(const std::filesystem::path& folder);

}  // namespace ht
