// Reading an exported .glb back as a glTF client does: tinygltf's loader,
// then the node hierarchy, the animations and the skin evaluated by the
// glTF rules (written here from glTF's own definitions, apart from the
// exporter), giving each mesh's vertex positions as a viewer would draw them.
#pragma once

#include <tiny_gltf.h>

#include <array>
#include <string>
#include <vector>

using Point = std::array<double, 3>;

// Loads the file; false with tinygltf's errors in error.
bool loadGlb(const std::string& path, tinygltf::Model& model, std::string& error);

// The accessor's components as doubles (float, or unsigned integers as they
// are), element after element.
std::vector<double> accessorValues(const tinygltf::Model& model, int accessor);

// Positions of every mesh node's mesh (first primitive), in scene order of
// the mesh nodes, skinned by the glTF rules with the animation (-1: none, the
// nodes' own translation and rotation) at time seconds.
std::vector<std::vector<Point>> skinnedPositions(const tinygltf::Model& model, int animation, double seconds);

// glTF's coordinates back to the file's: x mirrored again.
inline Point unmirrored(const Point& p) { return {-p[0], p[1], p[2]}; }

// Share of a primitive's triangles (of non-zero area) whose corners run
// counter-clockwise seen from the side their vertex normals point to.
double counterClockwiseShare(const tinygltf::Model& model, int mesh);

// The animation of that name, or -1.
int animationNamed(const tinygltf::Model& model, const std::string& name);
