// A small writer of object files, for tests and benchmarks, in the style of
// model_writer.h: each chunk of a mesh and the surfaces chunk laid out byte for
// byte, so a test shows what it expects the object reader to understand.
//
//   ObjectMesh mesh = objectMeshOfCorners({0, 0, 0}, {1, 1, 1}, {{"wood", corners}});
//   Bytes file = objectFile({objectMesh(mesh)},
//                           objectSurfaces(0x907, {{"wood", "models\\model", "ston\\wood"}}));
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers/model_writer.h"

namespace writer {

// A face corner: an index into the positions and one into the vertex references.
struct ObjectCorner {
    uint32_t position;
    uint32_t reference;
};

struct ObjectFace {
    ObjectCorner corners[3];
};

// One (map number, index within the map) pair of a vertex reference.
struct MapPair {
    uint32_t map;
    uint32_t index;
};

// The faces of one surface.
struct SurfaceGroup {
    std::string surface;
    std::vector<uint32_t> faces;
};

struct UvPair {
    float u, v;
};

// A vertex map as editors write it. After the name: u8 dimension, in a
// 0x1012 chunk a u8 discontinuous flag, u8 type, u32 entry count K. A map of
// texture coordinates (type 0, dimension 2) then holds K u/v pairs; a map of
// any other type (1: bone weights, dimension 1) K f32 values. In a 0x1012
// chunk K u32 vertex numbers follow, and in a discontinuous map K u32 face
// numbers; the reader passes over them, so they are written as markers.
struct VertexMap {
    std::string name;
    uint8_t type = 0;
    bool discontinuous = false;  // written only in a 0x1012 chunk
    std::vector<UvPair> pairs;   // the entries of a type-0 map
    std::vector<float> values;   // the entries of a map of any other type
};

struct ObjectMesh {
    V3 boxMin{0, 0, 0};
    V3 boxMax{0, 0, 0};
    std::vector<V3> positions;
    std::vector<ObjectFace> faces;
    std::vector<std::vector<MapPair>> references;  // one entry per reference: its pairs
    std::vector<SurfaceGroup> groups;
    uint32_t mapsChunk = 0x1012;  // or 0x1011
    std::vector<VertexMap> maps;
};

struct ObjectSurface {
    std::string name;
    std::string shader;
    std::string texture;
};

// Chunks of one mesh.
Bytes objectBox(V3 boxMin, V3 boxMax);
Bytes objectPositions(const std::vector<V3>& positions);
Bytes objectFaces(const std::vector<ObjectFace>& faces);
Bytes objectReferences(const std::vector<std::vector<MapPair>>& references);
Bytes objectSurfaceFaces(const std::vector<SurfaceGroup>& groups);
Bytes objectVertexMaps(uint32_t id, const std::vector<VertexMap>& maps);
// The chunks of a mesh in the order real files have them: box, positions,
// faces, references, surface faces, vertex maps.
Bytes objectMesh(const ObjectMesh& mesh);

// A surfaces chunk with id 0x905, 0x906 or 0x907 and its record layout.
Bytes objectSurfaces(uint32_t id, const std::vector<ObjectSurface>& surfaces);

// chunk(0x7777, a version chunk + the meshes chunk with these children + surfaces).
Bytes objectFile(const std::vector<Bytes>& meshes, const Bytes& surfaces);

// A bone record of chunk 0x921 as the editor writes it: version (0x01),
// definition (0x02: name, parent, weight map), rest pose (0x03: offset,
// angles x, y, z, length), the name again (0x02), game material (0x04),
// shape (0x05, 112 bytes), IK flags (0x08), joint (0x06, 60 bytes), break
// forces (0x09), friction (0x10), mass (0x07).
struct ObjectBone {
    std::string name;
    std::string parent;     // empty for the root
    std::string weightMap;  // empty: the name
    V3 offset{0, 0, 0};
    V3 angles{0, 0, 0};  // as stored: version 1 exchanges the first two
    uint16_t version = 2;
};

// One bone chunk (id = its number) and the bones chunk (0x921) of them.
Bytes objectBone(uint32_t number, const ObjectBone& bone);
Bytes objectBones(const std::vector<ObjectBone>& bones);
// The older bone list (0x913): a count and records without sub-chunks.
Bytes objectOlderBones(const std::vector<ObjectBone>& bones);
// Motion references: one string, comma-separated (0x924), or counted (0x926).
Bytes objectMotionReferences(const std::string& text);
Bytes objectCountedMotionReferences(const std::vector<std::string>& references);
// The placement chunk (0x920): position and angles.
Bytes objectPlacement(V3 position, V3 angles);

// An object file with top-level chunks after the surfaces chunk, where real
// files keep the bones, the motion references and the placement.
Bytes objectFileWith(const std::vector<Bytes>& meshes, const Bytes& surfaces, const Bytes& after);

// A weight map (type 1, dimension 1) of the values.
VertexMap weightMap(const std::string& name, const std::vector<float>& weights);

// A triangle corner as the viewer sees it: position and texture coordinates.
struct CornerVertex {
    V3 position;
    float u, v;
};

struct CornerGroup {
    std::string surface;
    std::vector<CornerVertex> corners;  // three per triangle
};

// A mesh in which every corner has a position, a vertex reference and an entry
// of map 0 of its own: corner k of all groups together is position k,
// reference k and entry k. Equal corners therefore reach the reader as
// separate references with equal values.
ObjectMesh objectMeshOfCorners(V3 boxMin, V3 boxMax, const std::vector<CornerGroup>& groups);

}  // namespace writer
