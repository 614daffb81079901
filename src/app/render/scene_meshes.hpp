#pragma once
// The renderer's low-poly meshes, built in code: a unit box, a faceted sphere for tree crowns,
// a cylinder, a flat ring, a disc, a quad and a pointer triangle for billboards, and the creature
// figure (body, head, hair, two arms, two legs) in its rest pose. CPU data only; the renderer
// uploads it once.

#include <cstdint>
#include <vector>

namespace ht::render {

/// One vertex of every mesh: position and normal in mesh space, and for the figure the joint
/// its part turns about (xyz) with the part's number (w; see FigurePart).
struct MeshVertex {
  float pos[3];
  float normal[3];
  float pivot[4];
};

/// Front faces run clockwise seen from outside (glFrontFace(GL_CW)): the world is left-handed
/// (x right, y up, z forward), as is the camera's clip space.
struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint16_t> indices;
};

/// Parts of the figure: the vertex shader picks colours and joints by this number.
enum class FigurePart {
  Body = 0,
  Head = 1,
  LeftArm = 2,
  RightArm = 3,
  LeftLeg = 4,
  RightLeg = 5,
  Hair = 6,
  Legs = 7,  ///< both legs as one block that does not swing (the low-detail figure)
};

/// Height of the figure at scale 1 (world units, feet at y = 0).
inline constexpr float kFigureHeight = 2.0f;

MeshData UnitBox();                     ///< 1 × 1 × 1 around the origin
MeshData Crown();                       ///< faceted sphere, diameter 1, around the origin
MeshData Cylinder(int sides);           ///< diameter 1, from y = −0.5 to 0.5
MeshData Ring(int sides, float inner);  ///< flat ring in the xz plane, outer diameter 1, facing up
/// Flat polygon in the xz plane, facing up, whose sides touch a circle of diameter 1.
MeshData Disc(int sides);
MeshData Quad();     ///< 1 × 1 in the xy plane (billboards: x right, y up)
MeshData Pointer();  ///< downward triangle in the xy plane, 1 wide and 1 tall
MeshData Figure();   ///< the creature, feet at the origin, facing +z
/// The creature for a figure a few pixels tall: its legs one block, and without the undersides
/// and hands (a pixel or less at that size), a quarter fewer vertices.
MeshData FigureLow();

}  // namespace ht::render
