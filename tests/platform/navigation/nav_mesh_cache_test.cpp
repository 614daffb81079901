// The navigation mesh kept in the data folder: read back it is the mesh a build makes, and a
// file that is damaged, stale or cannot be written never costs the game its mesh.

#include <DetourNavMesh.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/navigation/nav_mesh_cache.hpp"
#include "platform/navigation/nav_scenes.hpp"
#include "platform/navigation/navigation_system.hpp"
#include "platform/temp_folder.hpp"

namespace ht {
namespace {

namespace fs = std::filesystem;
using test_util::ReadBytes;
using test_util::TempFolder;
using test_util::WriteBytes;

/// What one start-up on a data folder built, and what its mesh answers.
struct StartUpResult {
  // When false, StartUp returned early and the fields below keep their empty defaults.
  bool built = false;
  // True when the mesh was read from the data folder instead of being built.
  bool cached = false;
  std::vector<unsigned char> bytes;  // Detour's tile data
  std::vector<Vector3> corners;      // of a few paths, end to end
  int links = 0;
};

/// The courtyard with a link over its building, and a second building at `x` when given.
StartUpResult StartUp(const fs::path& data, bool cache = true, float extraBuildingX = 0) {
  EngineOptions o;
  o.data_folder = data;
  o.nav_mesh_cache = cache;
  // The engine lives only as long as this call, so the data folder is all that one start-up hands
  // on to the next.
  Engine engine(o);
  nav_scenes::Courtyard();
  nav_scenes::Link({-6, 0, 0}, {6, 0, 0});
  // Zero stands for no second building, so one cannot be asked for at x = 0.
  if (extraBuildingX != 0) nav_scenes::Building(extraBuildingX, 12, 4, 4);
  NavigationSystem& nav = NavigationSystem::Get();
  StartUpResult r;
  r.built = nav.Build();
  r.cached = nav.last_build_cached();
  if (!r.built) return r;
  // Only tile 0 is compared. Its bytes are copied out because the result outlives the engine.
  const dtMeshTile* tile = nav.detour_mesh()->getTile(0);
  r.bytes.assign(tile->data, tile->data + tile->dataSize);
  r.links = nav.offmesh_link_count();
  const Vector3 ends[][2] = {
      {{-15, 0, -15}, {15, 0, 15}}, {{0, 0, -12}, {0, 0, 12}}, {{-18, 0, 3}, {17, 0, -9}}};
  for (const auto& e : ends) {
    NavMeshPath path;
    nav.CalculatePath(e[0], e[1], path);
    for (const Vector3& c : path.corners) r.corners.push_back(c);
  }
  return r;
}

// Compares memory because Vector3's own == accepts points a tiny distance apart, which would hide
// a mesh that is merely close. The sizes are checked first, so memcmp never reads past the shorter
// list.
bool SameBits(const std::vector<Vector3>& a, const std::vector<Vector3>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vector3)) == 0;
}

/// The one cache file of a folder (empty path when there is none, or more than one).
fs::path OnlyCacheFile(const fs::path& data) {
  fs::path found;
  int n = 0;
  // With an error code, a folder that does not exist reads as an empty one instead of throwing.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(NavMeshCache::FolderIn(data), ec)) {
    // A temporary file ends in ".tmp-..." after the cache file's name, so its extension differs
    // and it is not counted here.
    if (e.path().extension() == ".navmesh") found = e.path(), ++n;
  }
  return n == 1 ? found : fs::path();
}

// Looks through the whole data folder, so a leftover is found wherever it was written; a missing
// folder counts as 0.
int TemporaryFiles(const fs::path& data) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(data, ec))
    if (e.path().filename().string().find(".tmp-") != std::string::npos) ++n;
  return n;
}

class NavMeshCacheTest : public ::testing::Test {
 protected:
  // Several tests provoke warnings on purpose; the destructor turns stderr back on for the tests
  // that follow.
  NavMeshCacheTest() { Log::SetStderrEnabled(false); }
  ~NavMeshCacheTest() override { Log::SetStderrEnabled(true); }
  void SetUp() override {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "the browser build keeps no navigation mesh cache";
#endif
  }
  TempFolder folder;
  // Initialised from folder, so it must stay declared after it. Only the path is made here, not
  // the directory.
  fs::path data = folder.path() / "data";
};

TEST_F(NavMeshCacheTest, AKeptMeshReadsBackAsTheMeshABuildMakes) {
  const StartUpResult fresh = StartUp({});  // no data folder: built, nothing kept
  ASSERT_TRUE(fresh.built);
  EXPECT_FALSE(fresh.cached);
  EXPECT_EQ(fresh.links, 1);
  ASSERT_FALSE(fresh.corners.empty());

  // The first run on an empty folder has to build and leaves the file that the warm run then
  // reads. Both are held to the run without a folder, so neither storing nor loading may alter a
  // byte.
  const StartUpResult cold = StartUp(data);
  EXPECT_FALSE(cold.cached);
  ASSERT_FALSE(OnlyCacheFile(data).empty());
  const StartUpResult warm = StartUp(data);
  EXPECT_TRUE(warm.cached);
  EXPECT_EQ(warm.bytes, fresh.bytes);
  EXPECT_EQ(cold.bytes, fresh.bytes);
  EXPECT_TRUE(SameBits(warm.corners, fresh.corners));
  EXPECT_EQ(warm.links, fresh.links);
  EXPECT_EQ(TemporaryFiles(data), 0);
}

TEST_F(NavMeshCacheTest, AChangedSceneIsNotGivenTheOldMesh) {
  const StartUpResult before = StartUp(data);
  const StartUpResult moved = StartUp(data, true, 12);
  EXPECT_FALSE(moved.cached);
  EXPECT_NE(moved.bytes, before.bytes);
  // The reference is built with the cache off, so it cannot itself come from a kept file.
  EXPECT_EQ(moved.bytes, StartUp({}, false, 12).bytes);
  // Both scenes are kept: going back to the first one reads it.
  EXPECT_TRUE(StartUp(data).cached);
  EXPECT_TRUE(StartUp(data, true, 12).cached);
}

struct Damage {
  const char* name;
  // Changes a copy of the good file in memory; a plain function pointer is enough as the lambdas
  // capture nothing.
  void (*apply)(std::vector<uint8_t>& file);
  LogLevel level;  // of the one line it gets
  // Text the log line must contain, naming the reason the file was turned down.
  const char* says;
};

// Damage is logged as a warning, while a file that is merely stale, by version or by scene, gets
// an info line. The edits rely on the header's layout: the magic starts at byte 0, the version is
// at byte 8 and the key at byte 16.
const Damage kDamages[] = {
    {"a payload byte flipped", [](std::vector<uint8_t>& f) { f[f.size() / 2] ^= 0x10; },
     LogLevel::Warning, "checksum"},
    {"the last byte flipped", [](std::vector<uint8_t>& f) { f.back() ^= 1; }, LogLevel::Warning,
     "checksum"},
    {"cut in half", [](std::vector<uint8_t>& f) { f.resize(f.size() / 2); }, LogLevel::Warning,
     "bytes"},
    {"cut inside the header", [](std::vector<uint8_t>& f) { f.resize(20); }, LogLevel::Warning,
     "header"},
    {"empty", [](std::vector<uint8_t>& f) { f.clear(); }, LogLevel::Warning, "header"},
    {"a longer file", [](std::vector<uint8_t>& f) { f.push_back(0); }, LogLevel::Warning, "bytes"},
    {"another magic", [](std::vector<uint8_t>& f) { f[0] = 'X'; }, LogLevel::Warning,
     "not a navigation mesh cache"},
    {"another format version", [](std::vector<uint8_t>& f) { f[8] ^= 0x7f; }, LogLevel::Info,
     "out of date"},
    {"another scene's key", [](std::vector<uint8_t>& f) { f[16] ^= 1; }, LogLevel::Info,
     "another scene"},
};

TEST_F(NavMeshCacheTest, ADamagedOrStaleFileIsBuiltAgainAndRewritten) {
  const StartUpResult first = StartUp(data);
  const fs::path file = OnlyCacheFile(data);
  ASSERT_FALSE(file.empty());
  const std::vector<uint8_t> whole = ReadBytes(file);
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    // Starts from the good bytes each time, so one damage does not add to the one before.
    std::vector<uint8_t> bad = whole;
    d.apply(bad);
    WriteBytes(file, bad);
    LogCapture log;
    const StartUpResult r = StartUp(data);
    EXPECT_TRUE(r.built);
    EXPECT_FALSE(r.cached);
    EXPECT_EQ(r.bytes, first.bytes);
    EXPECT_EQ(log.Count(d.level, file.string()), 1);
    EXPECT_EQ(log.Count(d.level, d.says), 1);
    // Counts every warning and error, so damage gives exactly one line and a stale file none.
    EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error),
              d.level == LogLevel::Warning ? 1 : 0);
    // Equality with the first file also means that nothing in it may vary between runs, such as a
    // time of writing.
    EXPECT_EQ(ReadBytes(file), whole) << "rewritten whole";
    EXPECT_TRUE(StartUp(data).cached);
  }
}

TEST_F(NavMeshCacheTest, AFolderInThePlaceOfTheFileIsReportedAndTheGameBuilds) {
  StartUp(data);
  const fs::path file = OnlyCacheFile(data);
  fs::remove(file);
  // A directory under the file's exact name defeats both halves: it cannot be read as a cache, and
  // the new file cannot take its place. Each failure gets its own line, and the temporary file
  // must be cleaned up.
  fs::create_directory(file);
  LogCapture log;
  const StartUpResult r = StartUp(data);
  EXPECT_TRUE(r.built);
  EXPECT_FALSE(r.cached);
  EXPECT_EQ(log.Count(LogLevel::Warning, "not a regular file"), 1);
  EXPECT_EQ(log.Count(LogLevel::Info, "not kept"), 1);
  EXPECT_EQ(TemporaryFiles(data), 0);
}

TEST_F(NavMeshCacheTest, AnUnwritableFolderStillBuildsTheMesh) {
  const StartUpResult fresh = StartUp({});
  // The folder has to exist before it can be made read-only; the cache's own subfolder is then
  // what cannot be created.
  fs::create_directories(data);
  if (!test_util::MakeReadOnly(data)) GTEST_SKIP() << "cannot make a read-only folder here";
  LogCapture log;
  const StartUpResult r = StartUp(data);
  EXPECT_TRUE(r.built);
  EXPECT_FALSE(r.cached);
  EXPECT_EQ(r.bytes, fresh.bytes);
  EXPECT_EQ(log.Count(LogLevel::Info, "not kept"), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "navigation"), 0);
  EXPECT_FALSE(fs::exists(NavMeshCache::FolderIn(data)));
}

TEST_F(NavMeshCacheTest, SwitchedOffItNeitherReadsNorWrites) {
  EXPECT_FALSE(StartUp(data, false).cached);
  EXPECT_FALSE(fs::exists(NavMeshCache::FolderIn(data)));
  StartUp(data);
  const fs::path file = OnlyCacheFile(data);
  // An unchanged time shows that the run with the cache off left the file alone, and the false
  // above that it did not read it.
  const auto written = fs::last_write_time(file);
  EXPECT_FALSE(StartUp(data, false).cached);
  EXPECT_EQ(fs::last_write_time(file), written);
}

TEST_F(NavMeshCacheTest, WhatAGameThatDiedWhileWritingLeftIsRemovedAtTheNextStart) {
  StartUp(data);
  const fs::path file = OnlyCacheFile(data);
  // A pid no process can have: the writer is gone.
  const fs::path temp =
      file.parent_path() / ("." + file.filename().string() + ".tmp-9999999999-0-0");
  // Half a file under a temporary name is what an interrupted write leaves; the finished file
  // beside it must still load.
  std::vector<uint8_t> half = ReadBytes(file);
  half.resize(half.size() / 2);
  WriteBytes(temp, half);
  const StartUpResult next = StartUp(data);
  EXPECT_TRUE(next.cached);
  EXPECT_FALSE(fs::exists(temp));
}

TEST_F(NavMeshCacheTest, WritersAtOnceLeaveOneWholeFileThatReadersSeeWholeOrNotAtAll) {
  const NavMeshCache cache(NavMeshCache::FolderIn(data));
  std::vector<unsigned char> mesh = StartUp({}).bytes;
  const uint64_t key = 0x1234;
  std::atomic<bool> stop{false};
  // Loads that succeeded with the wrong bytes. A load that fails is allowed, since the reader may
  // run before the first store is done.
  std::atomic<int> torn{0};
  LogCapture log;
  std::thread reader([&] {
    std::vector<unsigned char> got;
    while (!stop) {
      if (cache.Load(key, got) && got != mesh) ++torn;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&] {
      // Four writers store the same bytes under the same key 25 times each, so 100 writes compete
      // for one file name.
      for (int i = 0; i < 25; ++i) cache.Store(key, mesh);
    });
  // The writers are joined before stop is set, so the reader keeps loading for as long as anything
  // is being written.
  for (auto& t : writers) t.join();
  stop = true;
  reader.join();
  std::vector<unsigned char> last;
  EXPECT_TRUE(cache.Load(key, last));
  EXPECT_EQ(last, mesh);
  EXPECT_EQ(torn, 0);
  // A reader that met a half-written file would have logged a warning, even though its load failed
  // and torn stayed at 0.
  EXPECT_EQ(log.Count(LogLevel::Warning), 0);
  EXPECT_EQ(TemporaryFiles(data), 0);
}

TEST_F(NavMeshCacheTest, KeepsTheMostRecentlyWrittenFiles) {
  const NavMeshCache cache(NavMeshCache::FolderIn(data));
  const std::vector<unsigned char> mesh = StartUp({}).bytes;
  const size_t n = NavMeshCache::kMaxFiles + 3;
  // An hour back, so a file just stored, still bearing the current time, is newer than the ones
  // already dated.
  const auto t0 = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (uint64_t k = 0; k < n; ++k) {
    ASSERT_TRUE(cache.Store(k, mesh));
    // Dates the files one second apart by key, so their order does not hang on how finely the file
    // system keeps time.
    fs::last_write_time(cache.FileFor(k), t0 + std::chrono::seconds(k));
  }
  std::vector<unsigned char> got;
  // With three files more than the limit, keys 0, 1 and 2 must be gone and key 3 onwards must
  // load: 2 + kMaxFiles is below n, 3 + kMaxFiles equals it.
  for (uint64_t k = 0; k < n; ++k)
    EXPECT_EQ(cache.Load(k, got), k + NavMeshCache::kMaxFiles >= n) << "key " << k;
}

}  // namespace
}  // namespace ht
