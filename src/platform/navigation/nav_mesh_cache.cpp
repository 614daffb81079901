#include "platform/navigation/nav_mesh_cache.hpp"

#include <DetourNavMesh.h>
#include <Recast.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>
#include <type_traits>

#include "platform/file_writes.hpp"
#include "platform/log.hpp"

namespace ht {
namespace {

constexpr char kMagic[8] = {'H', 'T', 'N', 'A', 'V', 'M', 'S', 'H'};
constexpr size_t kHeaderBytes = 40;
constexpr const char* kExtension = ".navmesh";
// The largest town's mesh is a few MiB; anything far larger is not one of ours.
constexpr uint64_t kMaxPayloadBytes = 256ull << 20;

// A 64-bit hash in the style of xxHash64's rounds, eight bytes a step: fast enough to check a
// few MiB in about a millisecond, and every bit of the input reaches every bit of the digest.
class Hasher {
 public:
  explicit Hasher(uint64_t seed = 0) : h_(seed + kP5) {}

  void Word(uint64_t w) {
    h_ ^= Rotl(w * kP2, 31) * kP1;
    h_ = Rotl(h_, 27) * kP1 + kP4;
  }
  /// The bytes and their count, so that no two different sequences of calls run together.
  void Bytes(const void* data, size_t n) {
    Word(n);
    const auto* b = static_cast<const unsigned char*>(data);
    for (; n >= 8; b += 8, n -= 8) {
      uint64_t w;
      std::memcpy(&w, b, 8);
      Word(w);
    }
    if (n > 0) {
      uint64_t w = 0;
      std::memcpy(&w, b, n);
      Word(w);
    }
  }
  template <class T>
  void Array(const std::vector<T>& v) {
    static_assert(std::is_arithmetic_v<T>, "hashed as bytes: no padding");
    Bytes(v.data(), v.size() * sizeof(T));
  }
  void Float(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Word(bits);
  }
  uint64_t Digest() const {
    uint64_t h = h_;
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h;
  }

 private:
  static constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull;
  static constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
  static constexpr uint64_t kP3 = 0x165667B19E3779F9ull;
  static constexpr uint64_t kP4 = 0x85EBCA77C2B2AE63ull;
  static constexpr uint64_t kP5 = 0x27D4EB2F165667C5ull;
  static uint64_t Rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
  uint64_t h_;
};

uint64_t Checksum(const unsigned char* data, size_t n) {
  Hasher h(0x6e61766d65736821ull);
  h.Bytes(data, n);
  return h.Digest();
}

void PutU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void PutU64(unsigned char* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t GetU32(const unsigned char* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}
uint64_t GetU64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

std::string Errno() { return std::strerror(errno); }

// Reads up to `n` bytes, riding out short reads and interruptions; the count read, or -1.
ssize_t ReadFully(int fd, unsigned char* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::read(fd, out + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

// The save library's form of temporary, so its start-up sweep of the data folder removes what a
// game that died while writing left (it keeps a live game's).
std::filesystem::path TempFor(const std::filesystem::path& file) {
  return file.parent_path() /
         file_writes::TempName(file.filename().string(), static_cast<long>(::getpid()));
}

// The code that makes the bytes: this program and the Recast it runs (Debian's shared library,
// or linked in). A new build or an updated library builds its meshes afresh, so a change to the
// builder can never be served an old mesh, whether or not the format version was bumped.
uint64_t CodeIdentity() {
  Hasher h;
#ifndef __EMSCRIPTEN__
  const auto file = [&h](const char* path) {
    struct stat st {};
    if (!path || ::stat(path, &st) != 0) return h.Word(0);
    h.Word(st.st_dev);
    h.Word(st.st_ino);
    h.Word(static_cast<uint64_t>(st.st_size));
    h.Word(static_cast<uint64_t>(st.st_mtim.tv_sec));
    h.Word(static_cast<uint64_t>(st.st_mtim.tv_nsec));
  };
  file("/proc/self/exe");
  Dl_info recast{};
  file(dladdr(reinterpret_cast<const void*>(&rcBuildPolyMesh), &recast) ? recast.dli_fname
                                                                        : nullptr);
#endif
  return h.Digest();
}

bool IsCacheName(const std::string& name) {
  const size_t ext = std::strlen(kExtension);
  if (name.size() != 16 + ext || name.compare(16, ext, kExtension) != 0) return false;
  return std::all_of(name.begin(), name.begin() + 16,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::filesystem::path NavMeshCache::FolderIn(const std::filesystem::path& data_folder) {
#ifdef __EMSCRIPTEN__
  (void)data_folder;
  return {};  // every file there is copied to IndexedDB: a few MiB of mesh is not worth it
#else
  if (data_folder.empty()) return {};
  return data_folder / "navmesh-cache";
#endif
}

uint64_t NavMeshCache::Key(const NavMeshBuildSettings& s, const NavMeshInputs& in) {
  Hasher h;
  // What the bytes of the same inputs depend on besides them: the builder, Detour's layout, the
  // machine (byte order, and the processor's float rounding through the Recast it runs).
  h.Word(kNavMeshCacheVersion);
  static const uint64_t code = CodeIdentity();
  h.Word(code);
  h.Word(DT_NAVMESH_MAGIC);
  h.Word(DT_NAVMESH_VERSION);
  h.Word(sizeof(dtPolyRef) | sizeof(dtMeshHeader) << 8 | sizeof(dtPoly) << 16 |
         uint64_t{sizeof(dtLink)} << 24 | uint64_t{sizeof(dtPolyDetail)} << 32 |
         uint64_t{sizeof(dtBVNode)} << 40 | uint64_t{sizeof(dtOffMeshConnection)} << 48);
  const uint32_t order = 0x01020304;
  h.Bytes(&order, sizeof order);
#if defined(__x86_64__)
  h.Word(1);
#elif defined(__aarch64__)
  h.Word(2);
#elif defined(__wasm__)
  h.Word(3);
#else
  h.Word(0);
#endif
  for (float f :
       {s.cellSize, s.cellHeight, s.agentRadius, s.agentHeight, s.agentMaxClimb, s.agentMaxSlope,
        s.edgeMaxLen, s.edgeMaxError, s.detailSampleDist, s.detailSampleMaxError})
    h.Float(f);
  for (int i : {s.regionMinSize, s.regionMergeSize, s.vertsPerPoly})
    h.Word(static_cast<uint64_t>(static_cast<int64_t>(i)));
  h.Array(in.verts);
  h.Array(in.tris);
  h.Array(in.areas);
  h.Word(in.obstacles.size());
  for (const Vector3& v : in.obstacles) {
    h.Float(v.x);
    h.Float(v.y);
    h.Float(v.z);
  }
  h.Array(in.linkVerts);
  h.Array(in.linkRadii);
  h.Array(in.linkFlags);
  h.Array(in.linkAreas);
  h.Array(in.linkDirs);
  h.Array(in.linkIds);
  return h.Digest();
}

std::filesystem::path NavMeshCache::FileFor(uint64_t key) const {
  if (folder_.empty()) return {};
  return folder_ / fmt::format("{:016x}{}", static_cast<unsigned long long>(key), kExtension);
}

bool NavMeshCache::Load(uint64_t key, std::vector<unsigned char>& data) const {
  data.clear();
  if (folder_.empty()) return false;
  const std::filesystem::path file = FileFor(key);
  const auto ignore = [&](bool damaged, const std::string& why) {
    data.clear();
    if (damaged)
      Log::Warning("navigation mesh cache '{}' is damaged ({}); building the mesh again",
                   file.string(), why);
    else
      Log::Info("navigation mesh cache '{}' is out of date ({}); building the mesh again",
                file.string(), why);
    return false;
  };
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;  // not built on this machine yet
    return ignore(true, "it does not open: " + Errno());
  }
  struct stat st {};
  unsigned char header[kHeaderBytes];
  std::string why;
  bool damaged = true;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "it is not a regular file";
  } else if (static_cast<uint64_t>(st.st_size) > kHeaderBytes + kMaxPayloadBytes) {
    why = "it is far too large";
  } else if (ReadFully(fd, header, kHeaderBytes) != static_cast<ssize_t>(kHeaderBytes)) {
    why = "it ends inside its header";
  } else if (std::memcmp(header, kMagic, sizeof kMagic) != 0) {
    why = "it is not a navigation mesh cache";
  } else if (GetU32(header + 8) != kNavMeshCacheVersion || GetU32(header + 12) != kHeaderBytes) {
    why = fmt::format("format {}, this game reads {}", GetU32(header + 8), kNavMeshCacheVersion);
    damaged = false;
  } else if (GetU64(header + 16) != key) {
    why = "it was made for another scene";
    damaged = false;
  } else if (GetU64(header + 24) != static_cast<uint64_t>(st.st_size) - kHeaderBytes) {
    why = fmt::format("it holds {} of {} bytes", static_cast<uint64_t>(st.st_size) - kHeaderBytes,
                      GetU64(header + 24));
  } else {
    data.resize(static_cast<size_t>(GetU64(header + 24)));
    if (ReadFully(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
      why = "it shrank while it was read";
    else if (Checksum(data.data(), data.size()) != GetU64(header + 32))
      why = "its checksum does not match";
  }
  ::close(fd);
  if (!why.empty()) return ignore(damaged, why);
  // The checksum passed: a mismatch here is a file written by a faulty program, not the disk.
  int magic = 0, version = 0;
  if (data.size() >= sizeof(dtMeshHeader)) {
    std::memcpy(&magic, data.data(), sizeof magic);
    std::memcpy(&version, data.data() + sizeof magic, sizeof version);
  }
  if (magic != DT_NAVMESH_MAGIC || version != DT_NAVMESH_VERSION)
    return ignore(true, "its payload is not Detour's mesh data");
  Log::Info("navigation mesh read from '{}'", file.string());
  return true;
}

bool NavMeshCache::Store(uint64_t key, const std::vector<unsigned char>& data) const {
  if (folder_.empty() || data.empty()) return false;
  const std::filesystem::path file = FileFor(key);
  const auto skip = [&](const std::string& why) {
    Log::Info("navigation mesh cache: '{}' not kept ({}); the next start builds the mesh again",
              file.string(), why);
    return false;
  };
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) return skip(ec.message());
  struct statvfs fs {};
  if (::statvfs(folder_.c_str(), &fs) == 0 &&
      static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < data.size() + kKeepFreeBytes)
    return skip("the disk is nearly full");

  unsigned char header[kHeaderBytes] = {};
  std::memcpy(header, kMagic, sizeof kMagic);
  PutU32(header + 8, kNavMeshCacheVersion);
  PutU32(header + 12, kHeaderBytes);
  PutU64(header + 16, key);
  PutU64(header + 24, data.size());
  PutU64(header + 32, Checksum(data.data(), data.size()));

  // No fsync: after a power cut a file the disk lost half of fails its checksum and is built
  // again, and start-up does not wait for the disk.
  const std::filesystem::path temp = TempFor(file);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return skip(Errno());
  bool ok = file_writes::WriteAll(fd, header, kHeaderBytes) &&
            file_writes::WriteAll(fd, data.data(), data.size());
  std::string why = ok ? std::string() : Errno();
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = Errno();
  }
  if (ok && ::rename(temp.c_str(), file.c_str()) != 0) {
    ok = false;
    why = Errno();
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return skip(why);
  }
  RemoveOldest(file);
  return true;
}

void NavMeshCache::RemoveOldest(const std::filesystem::path& keep) const {
  std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> files;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder_, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    if (!IsCacheName(it->path().filename().string()) || !it->is_regular_file(type_ec)) continue;
    const auto when = it->last_write_time(type_ec);
    if (!type_ec && it->path() != keep) files.emplace_back(when, it->path());
  }
  if (files.size() < kMaxFiles) return;  // with `keep`, at most kMaxFiles
  std::sort(files.begin(), files.end());
  for (size_t i = 0; i + kMaxFiles - 1 < files.size(); ++i)
    std::filesystem::remove(files[i].second, ec);
}

}  // namespace ht
