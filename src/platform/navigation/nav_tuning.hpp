#pragma once
// Navigation tuning values and small helpers shared by the service's source files (not part of
// the public interface).

#include <cmath>
#include <cstddef>

#include "platform/math.hpp"

namespace ht::nav_tuning {

// Query limits, in one place.
inline constexpr int kQueryNodes = 4096;  // A* node pool of the query object
inline constexpr float kAgentSnapHorizontal =
    2;  // an agent is put on the mesh within this (world units)
inline constexpr float kDestSnapHorizontal =
    25;  // a destination inside a building finds the street
/// A path whose end lies this close (horizontally, world units) to the requested point counts
/// as complete: a little under one cell, so points on the mesh border still count.
inline constexpr float kCompleteTolerance = 0.25f;
/// Destinations closer than this (world units) to one another share a search; same for "the
/// same destination again".
inline constexpr float kSameDestination = 1e-3f;
/// A destination that moved at most this far (world units) moves the corridor's end along the
/// surface instead of searching again.
inline constexpr float kRetargetDistance = 2.0f;
/// A path end that moved less than this (world units, horizontally) leaves an agent that had
/// arrived or settled against the crowd there standing, to be checked against the crowd again.
inline constexpr float kKeepSettledDistance = 1.0f;
inline constexpr size_t kMaxDestinationsPerStep = 64;  // beyond this, requests search alone
inline constexpr size_t kMaxTreesPerStep = 32;  // memory bound: one tree costs ~60 bytes a crossing
/// Where along a portal (0: its left end, 1: its right end) the shared tree has a node: with
/// the ends and two points between, the tree's corridors pull to within a hair of Detour's
/// own across the town's street grid (ends and midpoint alone: 2 % of paths 1 % longer).
inline constexpr float kPortalPoints[] = {0.0f, 1.0f / 3, 2.0f / 3, 1.0f};
/// Corners are found again after this many steps when other agents pushed the agent since,
/// even when nothing else asks for it, so pushes never leave a stale corner for long.
inline constexpr int kCornerRefreshSteps = 8;
/// A path end that moved at most this far (world units) in one step, with at least
/// kMinCornersToMoveEnd corners found toward it, moves the last corner along instead of finding
/// the corners again (the first corners lie where the corridor is unchanged).
inline constexpr float kCornerEndMove = 0.25f;
inline constexpr int kMinCornersToMoveEnd = 2;
/// Within this distance (world units) of its stopping point an agent counts as there.
inline constexpr float kArriveSlack = 1e-3f;
/// Two agents closer than (sum of radii) x this touch, for settling against arrived agents.
inline constexpr float kTouchFactor = 1.1f;
/// How densely a crowd that has arrived stands (share of the ground its agents cover): an agent
/// that reaches the others settles once it is within the radius such a crowd needs.
inline constexpr float kCrowdPacking = 0.6f;
/// Two agents closer than (sum of radii) x this stand in each other: each stops walking on
/// into the other until pushes part them. Lighter contact leaves a crowd flowing, so that it
/// can pack round its goal.
inline constexpr float kBrakeDepth = 0.95f;
/// Share of an overlap removed per step; below 1 so a dense crowd relaxes instead of jittering.
inline constexpr float kOverlapRelax = 0.8f;

/// Most an agent is pushed by others in one step, as a share of its radius: agents that start
/// on one point spread over a few steps instead of jumping.
inline constexpr float kMaxPushShare = 0.5f;
/// A transform moved from outside by at most this much (world units) slides there along the
/// surface, keeping its path; a longer move puts the agent down at the new place.
inline constexpr float kFollowOutsideMove = 1.0f;
/// A corner this close (world units) counts as reached: look for the next one.
inline constexpr float kCornerReached = 0.05f;
/// An off-mesh link's end joins the surface within this distance, horizontally (world units):
/// a little more than an agent's radius, since the surface stops a radius short of walls.
inline constexpr float kOffMeshLinkRadius = 0.6f;

inline const float* F(const Vector3& v) { return &v.x; }
inline float* F(Vector3& v) { return &v.x; }
inline Vector3 V(const float* f) { return {f[0], f[1], f[2]}; }
inline float HorizontalDistance(Vector3 a, Vector3 b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

}  // namespace ht::nav_tuning
