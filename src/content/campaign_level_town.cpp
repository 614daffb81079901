#include "content/campaign_level_town.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "content/layout_rng.hpp"
#include "platform/game_object.hpp"
#include "platform/navigation/nav_mesh_source.hpp"
#include "platform/portable_math.hpp"
#include "platform/render/looks.hpp"

namespace ht::campaign_content {

namespace {

// Street centre lines, uneven on purpose: the old quarter grew, it was not planned. Streets are
// 8 units wide, so blocks run from 14 to 30 units deep.
constexpr std::array<float, 8> kLinesX = {-100, -70, -44, -16, 12, 40, 70, 100};
constexpr std::array<float, 7> kLinesZ = {-80, -52, -26, 4, 32, 58, 80};
constexpr float kStreet = 8;

/// The canal fills the row of blocks between these two east-west streets (its quays); the
/// north-south streets cross it as bridges.
constexpr int kCanalRow = 3;  // between kLinesZ[3] and kLinesZ[4]
/// The market square: block columns 3..4, block row 1 (with the street between them).
constexpr int kSquareX0 = 3, kSquareX1 = 3, kSquareZ0 = 1, kSquareZ1 = 1;
/// A small churchyard with trees, north of the canal.
constexpr int kYardX = 5, kYardZ = 4;
/// Crossings this close to the player's start are not walk points: a rival never starts on top
/// of the player's crowd (world units).
constexpr float kClearOfPlayer = 26;

constexpr Color kWater{0.20f, 0.38f, 0.52f, 1};
constexpr Color kCobbles{0.62f, 0.58f, 0.52f, 1};
constexpr Color kGrass{0.34f, 0.52f, 0.28f, 1};

/// Brick, tar, weathered plaster and painted wood of a harbour quarter.
constexpr std::array<Color, 7> kWalls = {{{0.62f, 0.30f, 0.24f, 1},
                                          {0.48f, 0.26f, 0.20f, 1},
                                          {0.80f, 0.74f, 0.62f, 1},
                                          {0.36f, 0.40f, 0.44f, 1},
                                          {0.70f, 0.56f, 0.38f, 1},
                                          {0.30f, 0.44f, 0.40f, 1},
                                          {0.84f, 0.82f, 0.76f, 1}}};
constexpr std::array<Color, 3> kRoofs = {
    {{0.24f, 0.22f, 0.22f, 1}, {0.46f, 0.22f, 0.16f, 1}, {0.30f, 0.34f, 0.36f, 1}}};

/// The layout generator's seed for this district.
constexpr uint64_t kLayoutSeed = 0x4841524230ull;

struct Area {
  float x0, z0, x1, z1;
  float cx() const { return (x0 + x1) * 0.5f; }
  float cz() const { return (z0 + z1) * 0.5f; }
};

/// Block (bx, bz) between street lines bx and bx + 1, bz and bz + 1; the edge blocks reach the
/// district's rim.
Area Block(int bx, int bz) {
  const float h = kStreet * 0.5f;
  return {kLinesX[static_cast<size_t>(bx)] + h, kLinesZ[static_cast<size_t>(bz)] + h,
          kLinesX[static_cast<size_t>(bx) + 1] - h, kLinesZ[static_cast<size_t>(bz) + 1] - h};
}

Area SquareArea() {
  const Area a = Block(kSquareX0, kSquareZ0), b = Block(kSquareX1, kSquareZ1);
  return {a.x0, a.z0, b.x1, b.z1};
}

bool InSquare(int bx, int bz) {
  return bx >= kSquareX0 && bx <= kSquareX1 && bz >= kSquareZ0 && bz <= kSquareZ1;
}

NavMeshSource* Box(GameObject* o, NavMeshSource::Kind kind, Vector3 center, Vector3 size) {
  o->transform().SetPosition({center.x, 0, center.z});
  auto* s = o->AddComponent<NavMeshSource>();
  s->kind = kind;
  s->center = center;
  s->size = size;
  return s;
}

void Patch(GameObject* o, const Area& a, Color color) {
  auto* look = o->AddComponent<GroundLook>();
  look->center = {a.cx(), 0, a.cz()};
  look->size = {a.x1 - a.x0, a.z1 - a.z0};
  look->color = color;
}

void AddBuilding(Transform* parent, const Area& a, float height, LayoutRng& rng) {
  GameObject* o = GameObject::Create("Building", parent);
  Box(o, NavMeshSource::Kind::Obstacle, {a.cx(), height * 0.5f, a.cz()},
      {a.x1 - a.x0, height, a.z1 - a.z0});
  auto* look = o->AddComponent<BuildingLook>();
  look->wall = kWalls[static_cast<size_t>(rng.Int(0, static_cast<int>(kWalls.size()) - 1))];
  look->roof = kRoofs[static_cast<size_t>(rng.Int(0, static_cast<int>(kRoofs.size()) - 1))];
  look->floors = std::max(1, static_cast<int>(height / 3));
  look->windows = height < 7      ? BuildingLook::Windows::Shopfront
                  : rng.Int(0, 2) ? BuildingLook::Windows::Rows
                                  : BuildingLook::Windows::Grid;
}

/// A block of the quarter: along the quays long low warehouses, elsewhere rows of two to four
/// narrow houses side by side. Lots fill the block, so no courtyard can trap a crowd.
void AddBlock(Transform* parent, int bx, int bz, LayoutRng& rng) {
  const Area b = Block(bx, bz);
  const bool quay = bz == kCanalRow - 1 || bz == kCanalRow + 1;
  const float setback = 0.8f;
  const Area inner{b.x0 + setback, b.z0 + setback, b.x1 - setback, b.z1 - setback};
  if (quay) {
    AddBuilding(parent, inner, rng.Float(5, 8), rng);
    return;
  }
  const int houses = rng.Int(2, 4);
  const bool alongX = (inner.x1 - inner.x0) >= (inner.z1 - inner.z0);
  const float from = alongX ? inner.x0 : inner.z0, to = alongX ? inner.x1 : inner.z1;
  const float step = (to - from) / static_cast<float>(houses);
  for (int i = 0; i < houses; ++i) {
    const float a = from + step * static_cast<float>(i) + (i > 0 ? 0.1f : 0);
    const float c = from + step * static_cast<float>(i + 1) - (i + 1 < houses ? 0.1f : 0);
    const Area lot = alongX ? Area{a, inner.z0, c, inner.z1} : Area{inner.x0, a, inner.x1, c};
    AddBuilding(parent, lot, rng.Float(7, 15), rng);
  }
}

void AddTree(Transform* parent, float x, float z, LayoutRng& rng) {
  GameObject* o = GameObject::Create("Tree", parent);
  Box(o, NavMeshSource::Kind::Obstacle, {x, 1.5f, z}, {0.9f, 3, 0.9f});
  auto* look = o->AddComponent<TreeLook>();
  look->crownRadius = rng.Float(1.5f, 2.3f);
  look->crown = {0.18f + rng.Float(0, 0.08f), 0.42f + rng.Float(0, 0.1f), 0.20f, 1};
}

}  // namespace

DistrictPoints DistrictLayout() {
  DistrictPoints p;
  const Area sq = SquareArea();
  p.playerStart = {sq.cx(), 0, sq.cz()};
  for (float x : kLinesX)
    for (float z : kLinesZ) {
      const float dx = x - p.playerStart.x, dz = z - p.playerStart.z;
      if (dx * dx + dz * dz < kClearOfPlayer * kClearOfPlayer) continue;
      p.walk.push_back({x, 0, z});
    }
  // Halfway along every other street segment, both ways, off the canal.
  for (size_t k = 0; k < kLinesX.size(); ++k)
    for (size_t l = 0; l + 1 < kLinesZ.size(); ++l) {
      if ((k + l) % 2 != 0) continue;
      p.spawn.push_back({kLinesX[k], 0, (kLinesZ[l] + kLinesZ[l + 1]) * 0.5f});
    }
  for (size_t l = 0; l < kLinesZ.size(); ++l)
    for (size_t k = 0; k + 1 < kLinesX.size(); ++k) {
      if ((k + l) % 2 != 1) continue;
      p.spawn.push_back({(kLinesX[k] + kLinesX[k + 1]) * 0.5f, 0, kLinesZ[l]});
    }
  // Two at the edges of the square, so the first civilians come to the player.
  p.spawn.push_back({sq.x0 + 3, 0, sq.cz()});
  p.spawn.push_back({sq.x1 - 3, 0, sq.cz()});
  return p;
}

DistrictPoints BuildDistrict(Transform* parent) {
  GameObject* ground = GameObject::Create("Ground", parent);
  Box(ground, NavMeshSource::Kind::Ground, {0, -0.1f, 0},
      {2 * kDistrictHalfX, 0.2f, 2 * kDistrictHalfZ});

  LayoutRng rng(kLayoutSeed);
  GameObject* blocks = GameObject::Create("Blocks", parent);
  const int bxCount = static_cast<int>(kLinesX.size()) - 1;
  const int bzCount = static_cast<int>(kLinesZ.size()) - 1;
  for (int bx = 0; bx < bxCount; ++bx)
    for (int bz = 0; bz < bzCount; ++bz) {
      if (bz == kCanalRow || InSquare(bx, bz) || (bx == kYardX && bz == kYardZ)) continue;
      AddBlock(&blocks->transform(), bx, bz, rng);
    }

  // The canal: one stretch of water per block column, so each north-south street is a bridge.
  GameObject* canal = GameObject::Create("Canal", parent);
  for (int bx = 0; bx < bxCount; ++bx) {
    const Area w = Block(bx, kCanalRow);
    GameObject* o = GameObject::Create("Water", &canal->transform());
    Box(o, NavMeshSource::Kind::Obstacle, {w.cx(), 0.2f, w.cz()}, {w.x1 - w.x0, 0.6f, w.z1 - w.z0});
    Patch(o, w, kWater);
  }

  // The market square: cobbles, a well in the middle, trees along its long sides.
  const Area sq = SquareArea();
  GameObject* square = GameObject::Create("MarketSquare", parent);
  square->transform().SetPosition({sq.cx(), 0, sq.cz()});
  Patch(square, sq, kCobbles);
  GameObject* well = GameObject::Create("Well", &square->transform());
  Box(well, NavMeshSource::Kind::Obstacle, {sq.cx(), 0.5f, sq.cz() + 6}, {2.4f, 1, 2.4f});
  for (float x = sq.x0 + 3; x < sq.x1 - 2; x += 7) {
    AddTree(&square->transform(), x, sq.z0 + 1.8f, rng);
    AddTree(&square->transform(), x, sq.z1 - 1.8f, rng);
  }

  const Area yard = Block(kYardX, kYardZ);
  GameObject* churchyard = GameObject::Create("Churchyard", parent);
  churchyard->transform().SetPosition({yard.cx(), 0, yard.cz()});
  Patch(churchyard, yard, kGrass);
  for (float x = yard.x0 + 4; x < yard.x1 - 2; x += 8)
    for (float z = yard.z0 + 4; z < yard.z1 - 2; z += 8) {
      // One draw per statement: the order of a call's arguments differs between compilers and
      // targets. z first keeps the yard as it has always been laid out.
      const float dz = rng.Float(-1, 1);
      const float dx = rng.Float(-1, 1);
      AddTree(&churchyard->transform(), x + dx, z + dz, rng);
    }

  return DistrictLayout();
}

DistrictPoints BuildFlatGround(Transform* parent, float side, int walkPoints, float ringRadius) {
  GameObject* ground = GameObject::Create("Ground", parent);
  Box(ground, NavMeshSource::Kind::Ground, {0, -0.1f, 0}, {side, 0.2f, side});
  DistrictPoints p;
  for (int i = 0; i < walkPoints; ++i) {
    const float a =
        6.2831853f * static_cast<float>(i) / static_cast<float>(std::max(1, walkPoints));
    p.walk.push_back({ringRadius * pmath::Cos(a), 0, ringRadius * pmath::Sin(a)});
    p.spawn.push_back({0.5f * ringRadius * pmath::Cos(a), 0, 0.5f * ringRadius * pmath::Sin(a)});
  }
  return p;
}

}  // namespace ht::campaign_content
