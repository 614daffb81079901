#pragma once
// The navigation mesh cache: Detour's tile data of a built mesh, kept in the data folder under a
// key hashed from everything the build read, so that the next start-up on the same scene reads
// the mesh (a few milliseconds) instead of rasterising it again (0.3 s for a large town).
//
// One file per key, "<folder>/<key as 16 hex digits>.navmesh": a 40-byte header (magic
// "HTNAVMSH", format version, header size, key, payload size, payload checksum; integers
// little-endian) and the payload. A file is written beside its place and renamed there, so a
// reader sees a whole old file, a whole new one or none; what fails the checks is built again.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/navigation/nav_mesh_builder.hpp"

namespace ht {

/// Bump whenever the builder or this file's layout changes what a build makes or stores.
inline constexpr uint32_t kNavMeshCacheVersion = 1;

class NavMeshCache {
 public:
  /// Files kept; after a store the least recently written beyond these are removed.
  static constexpr size_t kMaxFiles = 16;
  /// A store is skipped when it would leave less than this free on the disk (bytes): a save
  /// of the player's progress must never find the disk filled by a cache.
  static constexpr uint64_t kKeepFreeBytes = 64ull << 20;

  /// A cache in `folder`, made on the first store; an empty path is no cache at all (every
  /// Load misses, Store does nothing).
  explicit NavMeshCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

  /// The cache folder inside `data_folder`; empty when there is none, and in the browser,
  /// whose data folder is memory copied to the page's storage.
  static std::filesystem::path FolderIn(const std::filesystem::path& data_folder);

  /// The key of a build of `in` with `settings` by this program and its Recast (the files'
  /// identity, not their version: a rebuilt program starts cold once): equal keys, equal bytes.
  static uint64_t Key(const NavMeshBuildSettings& settings, const NavMeshInputs& in);

  /// Where the mesh of `key` is kept (empty without a folder).
  std::filesystem::path FileFor(uint64_t key) const;

  /// The stored Detour data of `key`, checked whole. False when there is none; a file that is
  /// stale (another key or format) or damaged (truncated, changed) is ignored with one log line.
  bool Load(uint64_t key, std::vector<unsigned char>& data) const;

  /// Keeps `data` under `key`, replacing any file there in one rename; two games storing at once
  /// leave one whole file. False, with one line of information, when it was not kept (no folder,
  /// a read-only or nearly full disk): the game goes on, only the next start-up builds again.
  bool Store(uint64_t key, const std::vector<unsigned char>& data) const;

 private:
  void RemoveOldest(const std::filesystem::path& keep) const;

  std::filesystem::path folder_;
};

}  // namespace ht
