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

/// Where a damaged `file` is moved aside: "<file>.corrupt-<local time>", with "-2", "-3" ...
/// added while that name is taken (by anything, a dangling link included). Nothing is deleted.
std::string AsideName(const std::filesystem::path& file);

/// What claiming a data folder for this process found.
enum class FolderClaim {
  kOurs,      ///< this process holds the folder's lock (it may write there)
  kInUse,     ///< another process holds it: this one must not write there
  kReadOnly,  ///< nothing can be written there (`detail` says why); reading is fine
  kNoLock,    ///< writable, but no lock could be taken (`detail` says why)
};

/// Takes an advisory lock (flock) on "hordetown.lock" in `folder`, held until the process
/// ends, so two copies of the game never write over each other's progress. Claiming a folder
/// this process already holds gives kOurs again. Never blocks, never throws, logs nothing.
FolderClaim ClaimDataFolder(const std::filesystem::path& folder, std::string& detail);

}  // namespace ht
