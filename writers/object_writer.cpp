/*
 * Builds the chunks of an object file. Mesh sub-chunks 0x1004 to 0x1012 come from an ObjectMesh,
 * surface records from one of three layouts, and there are bone, motion reference and placement
 * chunks. objectFile and objectFileWith wrap a version chunk, the meshes as children of 0x910 and
 * the rest in chunk 0x7777. objectMeshOfCorners builds an ObjectMesh from triangle corners so that
 * positions, references, map entries and faces stay in step. Every function returns a fresh
 * buffer, and skipped fields are filled with 0xCD markers.
 */
#include "writers/object_writer.h"

namespace writer {

namespace {

constexpr uint8_t kMarker = 0xCD;

Bytes markers(size_t n) { return Bytes(n, kMarker); }

}  // namespace

Bytes objectBox(V3 boxMin, V3 boxMax) { return chunk(0x1004, vec3(boxMin) + vec3(boxMax)); }

Bytes objectPositions(const std::vector<V3>& positions)
{
    Bytes data = u32(static_cast<uint32_t>(positions.size()));
    for (const V3& position : positions)
        data += vec3(position);
    return chunk(0x1005, data);
}

Bytes objectFaces(const std::vector<ObjectFace>& faces)
{
    // After the u32 face count, each face takes 24 bytes: three corners of two u32 each.
    Bytes data = u32(static_cast<uint32_t>(faces.size()));
    for (const ObjectFace& face : faces)
        for (const ObjectCorner& corner : face.corners)
            data += u32(corner.position) + u32(corner.reference);
    return chunk(0x1006, data);
}

Bytes objectReferences(const std::vector<std::vector<MapPair>>& references)
{
    Bytes data = u32(static_cast<uint32_t>(references.size()));
    for (const std::vector<MapPair>& entry : references) {
        // The pair count is one byte, so an entry with more than 255 pairs gets a truncated count
        // but all of its pairs.
        data += u8(static_cast<uint8_t>(entry.size()));
        for (const MapPair& pair : entry)
            data += u32(pair.map) + u32(pair.index);
    }
    return chunk(0x1008, data);
}

Bytes objectSurfaceFaces(const std::vector<SurfaceGroup>& groups)
{
    // The group count is a u16, while each group's face count is a u32.
    Bytes data = u16(static_cast<uint16_t>(groups.size()));
    for (const SurfaceGroup& group : groups) {
        data += cstr(group.surface) + u32(static_cast<uint32_t>(group.faces.size()));
        for (uint32_t face : group.faces)
            data += u32(face);
    }
    return chunk(0x1009, data);
}

Bytes objectVertexMaps(uint32_t id, const std::vector<VertexMap>& maps)
{
    // Only a 0x1012 chunk gets the discontinuous flag and the trailing markers; any other id, such
    // as 0x1011, gets neither.
    const bool withNumbers = id == 0x1012;
    Bytes data = u32(static_cast<uint32_t>(maps.size()));
    for (const VertexMap& map : maps) {
        const bool textureCoordinates = map.type == 0;
        // The count is taken from pairs for type 0 and from values otherwise, but both lists are
        // written in full after it.
        const size_t count = textureCoordinates ? map.pairs.size() : map.values.size();
        data += cstr(map.name) + u8(textureCoordinates ? 2 : 1);
        if (withNumbers)
            data += u8(map.discontinuous ? 1 : 0);
        data += u8(map.type) + u32(static_cast<uint32_t>(count));
        for (const UvPair& pair : map.pairs)
            data += f32(pair.u) + f32(pair.v);
        for (float value : map.values)
            data += f32(value);
        // A discontinuous map of 3 entries in 0x1012 gets 4 × 3 × 2 = 24 marker bytes, in place of
        // 3 vertex numbers and 3 face numbers.
        if (withNumbers)
            data += markers(4 * count * (map.discontinuous ? 2 : 1));
    }
    return chunk(id, data);
}

Bytes objectMesh(const ObjectMesh& mesh)
{
    return objectBox(mesh.boxMin, mesh.boxMax) + objectPositions(mesh.positions) +
           objectFaces(mesh.faces) + objectReferences(mesh.references) +
           objectSurfaceFaces(mesh.groups) + objectVertexMaps(mesh.mapsChunk, mesh.maps);
}

Bytes objectSurfaces(uint32_t id, const std::vector<ObjectSurface>& surfaces)
{
    Bytes data = u32(static_cast<uint32_t>(surfaces.size()));
    for (const ObjectSurface& surface : surfaces) {
        data += cstr(surface.name) + cstr(surface.shader);
        // 0x905 records hold 9 markers and then the texture. 0x906 puts "default" before the
        // texture and 12 markers after it. Any other id, 0x907 included, also writes
        // "default_object" after "default".
        if (id == 0x905) {
            data += markers(9) + cstr(surface.texture) + cstr("Texture");
        } else if (id == 0x906) {
            data += cstr("default") + cstr(surface.texture) + cstr("Texture") + markers(12);
        } else {
            data += cstr("default") + cstr("default_object") + cstr(surface.texture) +
                    cstr("Texture") + markers(12);
        }
    }
    return chunk(id, data);
}

Bytes objectFile(const std::vector<Bytes>& meshes, const Bytes& surfaces)
{
    // The version chunk 0x900 holds the u16 0x10 and comes before the meshes.
    return chunk(0x7777, chunk(0x900, u16(0x10)) + children(0x910, meshes) + surfaces);
}

Bytes objectBone(uint32_t number, const ObjectBone& bone)
{
    // An empty weight map falls back to the bone's name, as in objectOlderBones.
    const std::string map = bone.weightMap.empty() ? bone.name : bone.weightMap;
    // Sub-chunk 0x02 appears twice, the second time with the name alone. The rest pose ends with a
    // length of 0.5. The later sub-chunks are zeros, apart from the mass chunk, which starts with
    // 10.
    const Bytes body = chunk(0x01, u16(bone.version)) +
                       chunk(0x02, cstr(bone.name) + cstr(bone.parent) + cstr(map)) +
                       chunk(0x03, vec3(bone.offset) + vec3(bone.angles) + f32(0.5f)) +
                       chunk(0x02, cstr(bone.name)) + chunk(0x04, cstr("default_object")) +
                       chunk(0x05, zeros(112)) + chunk(0x08, u32(0)) + chunk(0x06, zeros(60)) +
                       chunk(0x09, zeros(8)) + chunk(0x10, zeros(4)) + chunk(0x07, f32(10) + zeros(12));
    return chunk(number, body);
}

Bytes objectBones(const std::vector<ObjectBone>& bones)
{
    Bytes data;
    // A bone's position in the list, from 0, becomes its chunk id.
    for (size_t b = 0; b < bones.size(); ++b)
        data += objectBone(static_cast<uint32_t>(b), bones[b]);
    return chunk(0x921, data);
}

Bytes objectOlderBones(const std::vector<ObjectBone>& bones)
{
    Bytes data = u32(static_cast<uint32_t>(bones.size()));
    for (const ObjectBone& bone : bones)
        data += cstr(bone.name) + cstr(bone.parent) + cstr(bone.weightMap.empty() ? bone.name : bone.weightMap) +
                vec3(bone.offset) + vec3(bone.angles) + f32(0.5f);
    return chunk(0x913, data);
}

Bytes objectMotionReferences(const std::string& text) { return chunk(0x924, cstr(text)); }

Bytes objectCountedMotionReferences(const std::vector<std::string>& references)
{
    Bytes data = u32(static_cast<uint32_t>(references.size()));
    for (const std::string& reference : references)
        data += cstr(reference);
    return chunk(0x926, data);
}

Bytes objectPlacement(V3 position, V3 angles) { return chunk(0x920, vec3(position) + vec3(angles)); }

Bytes objectFileWith(const std::vector<Bytes>& meshes, const Bytes& surfaces, const Bytes& after)
{
    return chunk(0x7777, chunk(0x900, u16(0x10)) + children(0x910, meshes) + surfaces + after);
}

VertexMap weightMap(const std::string& name, const std::vector<float>& weights)
{
    VertexMap map;
    map.name = name;
    map.type = 1;
    map.values = weights;
    return map;
}

ObjectMesh objectMeshOfCorners(V3 boxMin, V3 boxMax, const std::vector<CornerGroup>& groups)
{
    ObjectMesh mesh;
    mesh.boxMin = boxMin;
    mesh.boxMax = boxMax;
    // Map 0 is the single texture-coordinate map that every reference points into.
    mesh.maps.push_back(VertexMap{"Texture", 0, false, {}, {}});
    for (const CornerGroup& group : groups) {
        SurfaceGroup faces{group.surface, {}};
        // k + 2 < size takes whole triangles only, so 1 or 2 leftover corners of a group are
        // dropped. A group with fewer than 3 corners is still added, with no faces.
        for (size_t k = 0; k + 2 < group.corners.size(); k += 3) {
            ObjectFace face;
            for (size_t c = 0; c < 3; ++c) {
                const CornerVertex& corner = group.corners[k + c];
                // Numbers run on across groups. With 6 corners in the first group and 3 in the
                // second, positions are 0..8, the first group has faces 0 and 1, and the second
                // has face 2.
                const uint32_t number = static_cast<uint32_t>(mesh.positions.size());
                mesh.positions.push_back(corner.position);
                mesh.references.push_back({MapPair{0, number}});
                mesh.maps[0].pairs.push_back(UvPair{corner.u, corner.v});
                face.corners[c] = ObjectCorner{number, number};
            }
            faces.faces.push_back(static_cast<uint32_t>(mesh.faces.size()));
            mesh.faces.push_back(face);
        }
        mesh.groups.push_back(faces);
    }
    return mesh;
}

}  // namespace writer
