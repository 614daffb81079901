#pragma once
// Part of the crowd. An agent's polygon corridor: the polygons from the one it stands in to the one
// holding its target, with both points. It behaves as Detour's dtPathCorridor (the same moves,
// merges and corners), but keeps its polygons in a buffer with room in front, so that the start
// moving on along the corridor, as it does every step, costs the polygons it passes instead of a
// copy of the whole corridor. Corridors hold each polygon once (searches and merges keep them so),
// which lets a merge find the polygons a move went through without scanning the corridor.
//
// The buffer is sized to the corridor (a town's corridors run to some 60 polygons, a few to
// 200), from the object heap, whose freed pieces go to the next buffer of their size: a crowd
// that plans new paths every step takes no memory from the system once it has run a while.

#include <cstddef>
#include <cstdint>
#include <limits>

#include "platform/navigation/nav_mesh_path.hpp"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace ht {

struct NavGraph;

/// Heights of the mesh's level polygons (every vertex, detail ones too, at one height), by
/// flat polygon index, so a move that ends on one needs no detail-mesh lookup.
struct NavLevelHeights {
  const dtNavMesh* mesh = nullptr;
  const int* tile_base = nullptr;  // tile -> flat index of its first polygon
  size_t tiles = 0;
  const NavPolyRef* refs = nullptr;  // flat index -> polygon
  const float* y = nullptr;          // flat index -> height, NaN when not level
  size_t polys = 0;
  /// The height of `ref` when it is level.
  bool Get(NavPolyRef ref, float* out) const;
};

// Cache-line aligned, so that what a move reads (the ends and the first polygon's outline) takes
// two lines wherever a corridor lies in the crowd's array.
class alignas(64) NavCorridor {
 public:
  static constexpr int kMaxPolys = kNavMaxPathPolys;

  NavCorridor() = default;
  ~NavCorridor();
  NavCorridor(const NavCorridor& other);
  NavCorridor& operator=(const NavCorridor& other);
  NavCorridor(NavCorridor&& other) noexcept;
  NavCorridor& operator=(NavCorridor&& other) noexcept;

  /// One polygon, with the target at the position.
  void Reset(NavPolyRef ref, const float* pos);
  /// Loads `n` polygons (at most kMaxPolys kept) and the target, which lies in the last one.
  void SetCorridor(const float* target, const NavPolyRef* polys, int n);
  /// dtPathCorridor::findCorners: up to `maxCorners` - 1 corners of the string-pulled way from
  /// the position, the ones within 0.01 of it dropped, ending at an off-mesh link's start.
  /// `graph`, when it is the query's mesh's, pulls the string over its tables (the same corners).
  int FindCorners(float* verts, unsigned char* flags, NavPolyRef* refs, int maxCorners,
                  const dtNavMeshQuery* query, const NavGraph* graph = nullptr) const;
  /// How far (x, z, world units) every portal between path()[first .. last] reaches to either
  /// side of the line through `a` along the level unit direction `dir`; 0 when a portal does
  /// not cross the line or is an off-mesh link's. A straight way from a point of path()[first]
  /// to a point of path()[last], both nearer the line than that, stays in those polygons: the
  /// portals cut the strip round the line into pieces of their polygons.
  /// `graph`, when it is the query's mesh's, reads the portals from its tables (the same answer).
  float StraightClearance(const float* a, const float* dir, int first, int last,
                          const dtNavMeshQuery* query, const NavGraph* graph = nullptr) const;
  /// Index in path() of the first polygon with a vertex at `v` (exactly); -1 when none has.
  /// `graph`, when it is the query's mesh's, answers from its outlines (the same answer).
  int FirstWithVertex(const float* v, const dtNavMeshQuery* query,
                      const NavGraph* graph = nullptr) const;
  /// A level direction (x, z) from the vertex `v` into what lies outside the corridor there,
  /// where path()[first .. last] are the corridor's polygons round it. False when that is not
  /// a corner narrower than a half turn (or the mesh does not say).
  bool OutsideAt(const float* v, int first, int last, const dtNavMeshQuery* query,
                 float* out) const;
  /// The last of the polygons from path()[from] on that all have a vertex at `v`.
  int LastWithVertex(const float* v, int from, const dtNavMeshQuery* query,
                     const NavGraph* graph = nullptr) const;
  /// Moves the position along the surface toward `to`; the corridor gains or loses the
  /// polygons the move went through. False when the query failed (nothing changes).
  /// `level`, when given, answers the height on level polygons.
  bool MovePosition(const float* to, const dtNavMeshQuery* query, const dtQueryFilter* filter,
                    const NavLevelHeights* level = nullptr);
  /// The last MovePosition went on along the corridor (or stayed in its polygon): no polygon
  /// off the corridor was put in front.
  bool moved_along() const { return moved_along_; }
  /// Moves the target (the corridor's end) by a surface move already asked of the query (many
  /// corridors whose end moves the same way share one): the target goes to `result`, through
  /// `visited` (nv polygons, from the last one on).
  void ApplyTargetMove(const float* result, const NavPolyRef* visited, int nv);
  static constexpr int kMaxVisited = 16;  // polygons one move may go through
  /// Skips the corridor past the off-mesh link polygon `link`: refs gets the polygon before it
  /// and the link, start/end its two ends; the position goes to its end. False when the link
  /// is not in the corridor or has no end points.
  bool MoveOverOffMeshLink(NavPolyRef link, NavPolyRef* refs, float* start, float* end,
                           const dtNavMeshQuery* query);

  /// Asks for the two cache lines a move reads (see the members below): the crowd's moves walk
  /// corridors in step order, a stride too long for the hardware to guess.
  void Prefetch() const {
    __builtin_prefetch(pos_);
    __builtin_prefetch(&outline_[kMaxOutline * 3 - 1]);
  }

  const float* pos() const { return pos_; }
  const float* target() const { return target_; }
  NavPolyRef first_poly() const { return first_; }
  NavPolyRef last_poly() const { return last_; }
  const NavPolyRef* path() const { return buf_ + begin_; }
  int path_count() const { return n_; }
  /// Polygons the buffer has room for, the room in front included.
  int capacity() const { return cap_; }

 private:
  // Room kept in front after a reload: a move off the corridor puts up to kMaxVisited - 1
  // polygons there, but most moves go on along it and make room; short of it, the corridor
  // moves back.
  static constexpr int kFront = 4;
  static constexpr int kGrain = 8;  // buffers grow by 32 bytes
  static constexpr int kMaxCapacity = kFront + kMaxPolys;

  // The buffer for a corridor of `n` polygons: room in front, half a grain behind for the
  // end's moves, then whole grains; never past the longest.
  static constexpr int CapacityFor(int n) {
    const int c = (kFront + n + kGrain / 2 + kGrain - 1) / kGrain * kGrain;
    return c < kMaxCapacity ? c : kMaxCapacity;
  }
  static NavPolyRef* NewBuffer(int cap);
  // Takes `buf` (of `cap` polygons) as the buffer; the old one goes back to the heap.
  void Adopt(NavPolyRef* buf, int16_t cap) noexcept;
  // Everything but the buffer.
  void CopyState(const NavCorridor& other);

  // Scans the corridor from its front (or back) for the polygons of `visited`, stopping once
  // every one was met; the last one met goes to *fp (corridor index) and *fv (index in
  // `visited`), which stay as they are when none is.
  void LastVisited(const NavPolyRef* visited, int nv, bool fromBack, int* fp, int* fv) const;
  bool HasVertex(int i, const float* v, const dtNavMeshQuery* query, const NavGraph* graph) const;
  // Whether `graph` may stand in for the query's mesh.
  static bool Mirrors(const NavGraph* graph, const dtNavMeshQuery* query);
  // Whether `p` (x, z) lies in the first polygon, as moveAlongSurface's own test says.
  bool InFirstPolygon(const float* p, const dtNavMeshQuery* query);
  // What moveAlongSurface answers for a move from the first polygon to `to` outside it when
  // its search ends in its first round (a wall of the first polygon) or on the first
  // neighbour it pops that holds `to`: the number of polygons it writes to `visited` (at most
  // 2); 0 when the search would go on (ask Detour).
  int FirstRound(const float* to, const dtNavMeshQuery* query, const dtQueryFilter* filter,
                 float* result, NavPolyRef* visited) const;
  // The first polygon's height from `level`, kept with its outline.
  bool FirstPolygonLevel(const NavLevelHeights* level, float* out);
  void KeepEnds() {
    first_ = n_ ? buf_[begin_] : 0;
    last_ = n_ ? buf_[begin_ + n_ - 1] : 0;
  }

  // What a step reads of every corridor, in two cache lines: most moves stay in the end
  // polygons and never touch the buffer. Counts are 16 bits so that it all fits.
  float pos_[3] = {};
  float target_[3] = {};
  NavPolyRef first_ = 0, last_ = 0;  // buf_[begin_], buf_[begin_ + n_ - 1]
  // cap_ polygons from the object heap; before the first Reset, an empty corridor's place.
  NavPolyRef* buf_ = empty_;
  int16_t begin_ = kFront;  // the corridor is buf_[begin_ .. begin_ + n_)
  int16_t n_ = 0;
  int16_t cap_ = 0;
  uint8_t outline_n_ = 0;
  bool moved_along_ = true;
  // The first polygon's outline (x, y, z per vertex), kept from the mesh for the moves that
  // stay in it; outline_of_ is the polygon it belongs to (0: none read).
  static constexpr int kMaxOutline = 6;
  NavPolyRef outline_of_ = 0;
  float outline_[kMaxOutline * 3] = {};
  // Its height as `level` says (NaN: not level; infinity: not asked yet).
  float level_y_ = std::numeric_limits<float>::infinity();

  static inline NavPolyRef empty_[kFront] = {};  // never written: cap_ is 0
};

}  // namespace ht
