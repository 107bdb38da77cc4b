#include "formats/object/object_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/object/lzhuf.h"
#include "formats/ogf/ogf_chunks.h"

namespace {

// Chunk ids of the object file's top level.
constexpr uint32_t kMeshesChunk = 0x910;
constexpr uint32_t kSurfacesWithFlags = 0x905;
constexpr uint32_t kSurfacesWithFvf = 0x906;
constexpr uint32_t kSurfacesWithMaterial = 0x907;

// Chunk ids inside one mesh.
constexpr uint32_t kBoundingBox = 0x1004;
constexpr uint32_t kPositions = 0x1005;
constexpr uint32_t kFaces = 0x1006;
constexpr uint32_t kReferences = 0x1008;
constexpr uint32_t kSurfaceFaces = 0x1009;
constexpr uint32_t kVertexMaps = 0x1011;
constexpr uint32_t kVertexMapsWithIndices = 0x1012;

// Record sizes: a position is three f32; a face three corners of a u32
// position index and a u32 reference index.
constexpr uint32_t kPositionBytes = 12;
constexpr uint32_t kFaceBytes = 24;
constexpr uint32_t kCornerBytes = 8;
// The least a vertex map takes: an empty name, a dimension and a type byte
// (0x1011 maps have no discontinuous flag) and its count.
constexpr uint32_t kLeastMapBytes = 7;
// The type of a vertex map of texture coordinates, one u/v pair per entry.
// Every other type (1 is bone weights) has one f32 per entry.
constexpr uint8_t kTextureCoordinateMap = 0;

// The longest names the format's writers produce (their buffers hold 260 and
// 32 bytes).
constexpr size_t kMaxSurfaceName = 258;
constexpr size_t kMaxTextureName = 259;  // texture and shader names
constexpr size_t kMaxMapName = 31;

// Map number of a reference slot that no entry filled: it matches no map,
// since a chunk cannot hold that many maps.
constexpr uint32_t kNoMap = 0xFFFFFFFF;
// A surface name some record uses that no surface record has named yet.
constexpr uint32_t kNoEntry = 0xFFFFFFFF;

static_assert(sizeof(MeshVertex) == 20, "a vertex is five 32-bit words");

// An array of fixed-size records in the file image; present once its chunk was read.
struct FileArray {
    const uint8_t* bytes = nullptr;
    uint32_t count = 0;
    bool present = false;
};

struct ReferenceSlot {
    uint32_t map;
    uint32_t index;
};

// A record opened by a surface-faces chunk, waiting for the vertex maps: the
// reference index of every triangle corner, in order.
struct PendingRecord {
    uint32_t record;
    std::vector<uint32_t> corners;
};

// The working tables of one mesh. Positions and faces are read in place from
// the file image; positions are used up by the vertex references, faces by
// the surface faces, references by the vertex maps.
struct MeshTables {
    FileArray positions;
    FileArray faces;
    // Set once a references chunk has walked the faces: each faces chunk
    // serves one, so the work stays in step with the file's size.
    bool facesPlaced = false;
    bool hasReferences = false;
    std::vector<MeshVertex> references;
    std::vector<ReferenceSlot> referenceMap;
    std::vector<PendingRecord> pending;
};

size_t offsetIn(const ByteReader& r, const uint8_t* p) { return static_cast<size_t>(p - r.bytes); }

// A zero-terminated name inside the chunk, at most limit characters long.
bool readName(ByteReader& r, size_t limit, const char* what, std::string_view& name,
              LoadReport& report)
{
    const size_t at = r.pos;
    const char* text;
    size_t length;
    if (!readCString(r, text, length))
        return failAt(report, at, "%s is not terminated inside its chunk", what);
    if (length > limit)
        return failAt(report, at, "%s of %zu characters is longer than the %zu the format allows",
                      what, length, limit);
    name = std::string_view(text, length);
    return true;
}

bool skipName(ByteReader& r, const char* what, LoadReport& report)
{
    std::string_view unused;
    return readName(r, SIZE_MAX, what, unused, report);
}

// A u32 count and that many records of stride bytes, left in place in the file.
bool readFileArray(ByteReader data, size_t at, uint32_t stride, const char* what, FileArray& out,
                   LoadReport& report)
{
    uint32_t count;
    if (!readU32(data, count))
        return failAt(report, at, "%s chunk is too short for its count", what);
    if (!countFits(data, count, stride))
        return failAt(report, at, "%s chunk promises %u records of %u bytes but holds only %zu bytes",
                      what, count, stride, remaining(data));
    out = FileArray{cursor(data), count, true};
    return true;
}

// The box goes into the record the next surface-faces chunk opens first.
bool readBoundingBox(ByteReader data, size_t at, ModelContainer& model, LoadReport& report)
{
    MeshRecord* next = model.meshCount < kMaxMeshRecords ? &model.meshes[model.meshCount] : nullptr;
    return ogf::readBoundingBoxChunk(data, at, model, next, report);
}

// Gives every reference vertex the position its face corners name.
bool placeReferencePositions(const ByteReader& data, MeshTables& t, LoadReport& report)
{
    const uint32_t referenceCount = static_cast<uint32_t>(t.references.size());
    for (uint32_t f = 0; f < t.faces.count; ++f)
        for (uint32_t c = 0; c < 3; ++c) {
            const uint8_t* corner = t.faces.bytes + size_t{f} * kFaceBytes + c * kCornerBytes;
            const uint32_t position = loadU32(corner);
            const uint32_t reference = loadU32(corner + 4);
            if (position >= t.positions.count)
                return failAt(report, offsetIn(data, corner),
                              "face %u corner %u names position %u of only %u", f, c, position,
                              t.positions.count);
            if (reference >= referenceCount)
                return failAt(report, offsetIn(data, corner),
                              "face %u corner %u names vertex reference %u of only %u", f, c,
                              reference, referenceCount);
            const Vec3 p = loadVec3(t.positions.bytes + size_t{position} * kPositionBytes);
            MeshVertex& vertex = t.references[reference];
            vertex.x = p.x;
            vertex.y = -p.y;
            vertex.z = p.z;
        }
    return true;
}

// Entries of (u8 n, n pairs of u32 map number and u32 index) up to the chunk's
// end; the first pair of each entry with n >= 1 fills the next slot.
bool readReferenceEntries(ByteReader data, MeshTables& t, LoadReport& report)
{
    size_t slot = 0;
    while (!atEnd(data)) {
        const size_t at = data.pos;
        uint8_t pairs;
        readU8(data, pairs);
        if (!countFits(data, pairs, 8))
            return failAt(report, at, "vertex reference of %u pairs runs past its chunk", pairs);
        if (pairs > 0) {
            if (slot == t.referenceMap.size())
                return failAt(report, at, "vertex references chunk holds more than its %zu references",
                              t.referenceMap.size());
            t.referenceMap[slot++] = ReferenceSlot{loadU32(cursor(data)), loadU32(cursor(data) + 4)};
        }
        skipBytes(data, size_t{pairs} * 8);
    }
    return true;
}

bool readReferences(ByteReader data, size_t at, MeshTables& t, LoadReport& report)
{
    if (!t.positions.present)
        return failAt(report, at, "vertex references come before the mesh's positions");
    if (!t.faces.present)
        return failAt(report, at, "vertex references come before the mesh's faces");
    // Records waiting for the vertex maps index the references they were read against.
    if (!t.pending.empty())
        return failAt(report, at, "vertex references come again before the vertex maps");
    if (t.facesPlaced)
        return failAt(report, at, "vertex references come again for the same faces");
    uint32_t count;
    if (!readU32(data, count))
        return failAt(report, at, "vertex references chunk is too short for its count");
    // Every reference has an entry of at least its one-byte pair count.
    if (!countFits(data, count, 1))
        return failAt(report, at, "vertex references chunk promises %u references but holds only %zu bytes",
                      count, remaining(data));
    t.references.assign(count, MeshVertex{0, 0, 0, 0, 0});
    t.referenceMap.assign(count, ReferenceSlot{kNoMap, 0});
    t.hasReferences = true;
    if (!placeReferencePositions(data, t, report))
        return false;
    t.facesPlaced = true;
    t.positions = FileArray{};
    return readReferenceEntries(data, t, report);
}

// One group of a surface-faces chunk opens the record at meshCount.
bool readSurfaceGroup(ByteReader& data, uint32_t group, MeshTables& t, ModelContainer& model,
                      LoadReport& report)
{
    std::string_view name;
    if (!readName(data, kMaxSurfaceName, "surface name", name, report))
        return false;
    const size_t at = data.pos;
    uint32_t count;
    if (!readU32(data, count))
        return failAt(report, at, "surface faces chunk ends before a face count");
    if (!countFits(data, count, 4))
        return failAt(report, at, "surface group %u promises %u faces but its chunk holds only %zu bytes",
                      group, count, remaining(data));
    if (model.meshCount >= kMaxMeshRecords)
        return failLoad(report, "the model has more than %u meshes, the viewer's limit", kMaxMeshRecords);

    PendingRecord pending{model.meshCount, {}};
    pending.corners.reserve(size_t{count} * 3);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* number = cursor(data) + size_t{i} * 4;
        const uint32_t face = loadU32(number);
        if (face >= t.faces.count)
            return failAt(report, offsetIn(data, number), "surface group %u names face %u of only %u",
                          group, face, t.faces.count);
        for (uint32_t c = 0; c < 3; ++c) {
            const uint8_t* corner = t.faces.bytes + size_t{face} * kFaceBytes + c * kCornerBytes;
            const uint32_t reference = loadU32(corner + 4);
            if (reference >= t.references.size())
                return failAt(report, offsetIn(data, corner),
                              "face %u corner %u names vertex reference %u of only %zu", face, c,
                              reference, t.references.size());
            pending.corners.push_back(reference);
        }
    }
    skipBytes(data, size_t{count} * 4);

    MeshRecord& record = model.meshes[model.meshCount];
    if (group != 0) {
        // Every record of the mesh shares the mesh's box centre and radius;
        // only the first keeps the box itself.
        record.centre = model.meshes[model.meshCount - 1].centre;
        record.radius = model.meshes[model.meshCount - 1].radius;
    }
    record.surfaceName = copyName(name.data(), name.size());
    if (!record.surfaceName)
        return failLoad(report, "out of memory for surface names");
    ++model.meshCount;
    t.pending.push_back(std::move(pending));
    return true;
}

bool readSurfaceFaces(ByteReader data, size_t at, MeshTables& t, ModelContainer& model,
                      LoadReport& report)
{
    if (!t.faces.present)
        return failAt(report, at, "surface faces come before the mesh's faces");
    if (!t.hasReferences)
        return failAt(report, at, "surface faces come before the mesh's vertex references");
    uint16_t groups;
    if (!readU16(data, groups))
        return failAt(report, at, "surface faces chunk is too short for its group count");
    for (uint32_t g = 0; g < groups; ++g)
        if (!readSurfaceGroup(data, g, t, model, report))
            return false;
    t.faces = FileArray{};
    return true;
}

// Where a vertex map keeps its u/v pairs, if it has any.
struct MapPairs {
    const uint8_t* pairs = nullptr;
    uint32_t count = 0;
};

// One map: its name, u8 dimension, in a 0x1012 chunk a u8 discontinuous
// flag, u8 type and u32 count K. Then K u/v pairs for a texture-coordinate map
// or K f32 for any other type; in a 0x1012 chunk then K u32 vertex numbers
// and, when the map is discontinuous, K u32 face numbers. Only the pairs are used.
bool readVertexMap(ByteReader& data, bool withIndices, uint32_t number, MapPairs& out,
                   LoadReport& report)
{
    std::string_view name;
    if (!readName(data, kMaxMapName, "vertex map name", name, report))
        return false;
    const size_t at = data.pos;
    uint8_t discontinuous = 0, type;
    uint32_t count;
    if (!skipBytes(data, 1) || (withIndices && !readU8(data, discontinuous)) || !readU8(data, type) ||
        !readU32(data, count))
        return failAt(report, at, "vertex map %u is cut short", number);
    if (type == kTextureCoordinateMap) {
        if (!countFits(data, count, 8))
            return failAt(report, at, "vertex map %u promises %u u/v pairs but holds only %zu bytes",
                          number, count, remaining(data));
        out = MapPairs{cursor(data), count};
        skipBytes(data, size_t{count} * 8);
    } else if (!countFits(data, count, 4) || !skipBytes(data, size_t{count} * 4)) {
        return failAt(report, at, "vertex map %u of type %u promises %u values but holds only %zu bytes",
                      number, type, count, remaining(data));
    }
    const uint32_t numbersStride = withIndices ? (discontinuous ? 8 : 4) : 0;
    if (!countFits(data, count, numbersStride))
        return failAt(report, at, "vertex map %u of %u entries runs past its chunk", number, count);
    skipBytes(data, size_t{count} * numbersStride);
    return true;
}

// A reference vertex whose slot names a map with pairs and an index inside it
// gets that pair; every other keeps u = v = 0.
void giveTextureCoordinates(MeshTables& t, const std::vector<MapPairs>& maps)
{
    for (size_t i = 0; i < t.referenceMap.size(); ++i) {
        const ReferenceSlot& slot = t.referenceMap[i];
        if (slot.map >= maps.size() || slot.index >= maps[slot.map].count)
            continue;
        const uint8_t* pair = maps[slot.map].pairs + size_t{slot.index} * 8;
        t.references[i].u = loadF32(pair);
        t.references[i].v = loadF32(pair + 4);
    }
}

// Vertex numbers keyed by their five 32-bit words, so that the first
// bit-for-bit equal vertex is found without comparing against every vertex
// before it. Open addressing; a slot holds a vertex number plus 1, or 0.
struct VertexLookup {
    std::vector<uint32_t> slots;
    size_t mask;
};

VertexLookup makeVertexLookup(size_t corners)
{
    const size_t most = std::min<size_t>(corners, kMaxIndexableVertices + 1);
    size_t capacity = 16;
    while (capacity < 2 * most)
        capacity *= 2;
    return VertexLookup{std::vector<uint32_t>(capacity, 0), capacity - 1};
}

size_t hashVertex(const MeshVertex& vertex)
{
    uint32_t words[5];
    std::memcpy(words, &vertex, sizeof words);
    uint64_t hash = 0x9E3779B97F4A7C15u;
    for (uint32_t word : words) {
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDu;
        hash ^= hash >> 32;
    }
    return static_cast<size_t>(hash);
}

// The number of the first vertex equal to this one, appending it when there is
// none. False when the list already holds as many vertices as indices reach.
bool findOrAppendVertex(VertexLookup& lookup, std::vector<MeshVertex>& vertices,
                        const MeshVertex& vertex, uint32_t& number)
{
    for (size_t slot = hashVertex(vertex) & lookup.mask;; slot = (slot + 1) & lookup.mask) {
        const uint32_t held = lookup.slots[slot];
        if (held == 0) {
            if (vertices.size() == kMaxIndexableVertices)
                return false;
            number = static_cast<uint32_t>(vertices.size());
            vertices.push_back(vertex);
            lookup.slots[slot] = number + 1;
            return true;
        }
        if (std::memcmp(&vertices[held - 1], &vertex, sizeof vertex) == 0) {
            number = held - 1;
            return true;
        }
    }
}

// Turns the record's corner references into its own vertex list with equal
// vertices merged, and 16-bit indices into it.
bool buildRecord(const PendingRecord& pending, const MeshTables& t, ModelContainer& model,
                 LoadReport& report)
{
    MeshRecord& record = model.meshes[pending.record];
    const size_t cornerCount = pending.corners.size();
    uint16_t* indices;
    if (!allocateBlock(static_cast<uint32_t>(cornerCount), indices))
        return failLoad(report, "out of memory for %zu indices", cornerCount);
    record.indices = indices;
    record.indexCount = static_cast<uint32_t>(cornerCount);

    std::vector<MeshVertex> vertices;
    VertexLookup lookup = makeVertexLookup(cornerCount);
    for (size_t i = 0; i < cornerCount; ++i) {
        uint32_t number;
        if (!findOrAppendVertex(lookup, vertices, t.references[pending.corners[i]], number))
            return failLoad(report, "mesh %u needs more than %u vertices, the most 16-bit indices reach",
                            pending.record, kMaxIndexableVertices);
        indices[i] = static_cast<uint16_t>(number);
    }

    const uint32_t count = static_cast<uint32_t>(vertices.size());
    if (!allocateBlock(count, record.vertices) || !allocateBlock(count, record.normals, true))
        return failLoad(report, "out of memory for %u vertices", count);
    if (count > 0)
        std::memcpy(record.vertices, vertices.data(), vertices.size() * sizeof(MeshVertex));
    record.vertexCount = count;
    return true;
}

bool readVertexMaps(ByteReader data, size_t at, bool withIndices, MeshTables& t,
                    ModelContainer& model, LoadReport& report)
{
    if (!t.hasReferences)
        return failAt(report, at, "vertex maps come before the mesh's vertex references");
    uint32_t count;
    if (!readU32(data, count))
        return failAt(report, at, "vertex maps chunk is too short for its count");
    if (!countFits(data, count, kLeastMapBytes))
        return failAt(report, at, "vertex maps chunk promises %u maps but holds only %zu bytes", count,
                      remaining(data));
    std::vector<MapPairs> maps(count);
    for (uint32_t m = 0; m < count; ++m)
        if (!readVertexMap(data, withIndices, m, maps[m], report))
            return false;
    giveTextureCoordinates(t, maps);
    for (const PendingRecord& pending : t.pending)
        if (!buildRecord(pending, t, model, report))
            return false;
    t.pending.clear();
    t.references.clear();
    t.referenceMap.clear();
    t.hasReferences = false;
    return true;
}

struct SurfaceRecord {
    std::string_view name;
    std::string_view shader;
    std::string_view texture;
};

// The three layouts differ in what lies between and behind the names.
bool readSurfaceRecord(ByteReader& data, uint32_t layout, SurfaceRecord& out, LoadReport& report)
{
    if (!readName(data, kMaxSurfaceName, "surface name", out.name, report) ||
        !readName(data, kMaxTextureName, "shader name", out.shader, report))
        return false;
    const size_t at = data.pos;
    if (layout == kSurfacesWithFlags) {
        if (!skipBytes(data, 9))
            return failAt(report, at, "surface record is cut short");
    } else if (!skipName(data, "surface record's compiler shader", report)) {
        return false;
    }
    if (layout == kSurfacesWithMaterial && !skipName(data, "surface record's material", report))
        return false;
    if (!readName(data, kMaxTextureName, "texture name", out.texture, report) ||
        !skipName(data, "surface record's map name", report))
        return false;
    if (layout != kSurfacesWithFlags && !skipBytes(data, 12))
        return failAt(report, data.pos, "surface record is cut short");
    return true;
}

std::string pairKey(std::string_view texture, std::string_view shader)
{
    std::string key(texture);
    key += '\0';
    key += shader;
    return key;
}

void releaseSurfaceNames(ModelContainer& model)
{
    for (uint32_t b = 0; b < model.meshCount; ++b) {
        std::free(model.meshes[b].surfaceName);
        model.meshes[b].surfaceName = nullptr;
    }
}

// Each surface record gives the records of its name a texture entry: the first
// entry with the same texture and shader when one exists and the surface is in
// use, else a new entry (a surface no record uses still gets one). A later
// surface of the same name decides for its records. Records whose surface no
// record names get entry 0.
bool readSurfaces(ByteReader data, size_t at, uint32_t layout, ModelContainer& model,
                  LoadReport& report)
{
    if (model.textureCount != 0)
        return failAt(report, at, "a second surfaces chunk");
    uint32_t count;
    if (!readU32(data, count))
        return failAt(report, at, "surfaces chunk is too short for its count");

    std::unordered_map<std::string_view, uint32_t> entryOfSurface;
    for (uint32_t b = 0; b < model.meshCount; ++b)
        if (model.meshes[b].surfaceName)
            entryOfSurface.emplace(model.meshes[b].surfaceName, kNoEntry);
    std::unordered_map<std::string, uint32_t> entryOfPair;

    for (uint32_t s = 0; s < count; ++s) {
        SurfaceRecord surface;
        if (!readSurfaceRecord(data, layout, surface, report))
            return false;
        const auto used = entryOfSurface.find(surface.name);
        std::string key = pairKey(surface.texture, surface.shader);
        const auto existing = entryOfPair.find(key);
        if (used != entryOfSurface.end() && existing != entryOfPair.end()) {
            used->second = existing->second;
            continue;
        }
        const uint32_t entry = model.textureCount;
        if (!appendTextureEntry(model, surface.texture.data(), surface.texture.size(),
                                surface.shader.data(), surface.shader.size())) {
            if (model.textureCount >= kMaxTextureEntries)
                return failLoad(report, "the model has more than %u textures, the viewer's limit",
                                kMaxTextureEntries);
            return failLoad(report, "out of memory for texture names");
        }
        if (used != entryOfSurface.end())
            used->second = entry;
        entryOfPair.emplace(std::move(key), entry);
    }

    for (uint32_t b = 0; b < model.meshCount; ++b) {
        MeshRecord& record = model.meshes[b];
        if (!record.surfaceName)
            continue;
        const uint32_t entry = entryOfSurface[record.surfaceName];
        record.textureIndex = entry == kNoEntry ? 0 : entry;
    }
    releaseSurfaceNames(model);
    return true;
}

bool readObjectChunk(uint32_t id, ByteReader data, size_t at, MeshTables& t, ModelContainer& model,
                     LoadReport& report)
{
    switch (id) {
    case kBoundingBox: return readBoundingBox(data, at, model, report);
    case kPositions: return readFileArray(data, at, kPositionBytes, "positions", t.positions, report);
    case kFaces:
        t.facesPlaced = false;
        return readFileArray(data, at, kFaceBytes, "faces", t.faces, report);
    case kReferences: return readReferences(data, at, t, report);
    case kSurfaceFaces: return readSurfaceFaces(data, at, t, model, report);
    case kVertexMaps: return readVertexMaps(data, at, false, t, model, report);
    case kVertexMapsWithIndices: return readVertexMaps(data, at, true, t, model, report);
    case kSurfacesWithFlags:
    case kSurfacesWithFvf:
    case kSurfacesWithMaterial: return readSurfaces(data, at, id, model, report);
    default: return true;
    }
}

bool isSurfacesChunk(uint32_t id)
{
    return id == kSurfacesWithFlags || id == kSurfacesWithFvf || id == kSurfacesWithMaterial;
}

// The children of a meshes chunk whose ids run on from child are meshes. The
// first child that breaks the sequence, and every chunk after it, is left out.
bool readMeshes(ModelFile& file, const ByteReader& meshes, uint32_t& child, ModelContainer& model,
                LoadReport& report)
{
    bool inSequence = true;
    const auto readChild = [&](uint32_t id, ByteReader data, size_t at) {
        if (inSequence && id != child) {
            inSequence = false;
            warnLoad(report, "the meshes chunk holds chunk %u at %s where mesh %u should be; "
                             "it and the chunks after it are left out",
                     id, atByte(report, at).c_str(), child);
        }
        if (!inSequence)
            return true;
        ++child;
        return readObjectChunks(file, static_cast<uint32_t>(data.pos),
                                static_cast<uint32_t>(remaining(data)), model, report);
    };
    return ogf::walkChunks(file, static_cast<uint32_t>(meshes.pos),
                           static_cast<uint32_t>(remaining(meshes)), report, readChild);
}

}  // namespace

bool readObjectChunks(ModelFile& file, uint32_t offset, uint32_t size, ModelContainer& model,
                      LoadReport& report)
{
    MeshTables tables;
    const bool walked = ogf::walkChunks(file, offset, size, report,
                                        [&](uint32_t id, ByteReader data, size_t at) {
                                            return readObjectChunk(id, data, at, tables, model, report);
                                        });
    if (!walked)
        return false;
    if (!tables.pending.empty())
        return failAt(report, offset, "mesh has surface faces but no vertex maps to finish them");
    return true;
}

namespace {

// Said of a damaged tail in an object file: the walk ends before the surfaces chunk.
const char* const kNoSurfaces = "; no surfaces chunk comes before it, so the meshes have no textures";

// The walk ends at the object chunk's end, or at a damaged tail, before the
// surfaces chunk: the records read so far load without texture entries.
bool endWithoutSurfaces(const ByteReader& body, ModelContainer& model, LoadReport& report)
{
    const size_t at = body.pos;
    const bool meshRead = model.meshCount > 0;
    releaseSurfaceNames(model);
    if (atEnd(body)) {
        if (!meshRead)
            return failAt(report, at, "the object file ends before its surfaces chunk");
        warnLoad(report, "the object data ends at %s before its surfaces chunk: the meshes have no textures",
                 atByte(report, at).c_str());
        return true;
    }
    ByteReader rest = body;
    ChunkHeader header;
    if (!readChunkHeader(rest, header))
        return endAtDamagedTail(report, meshRead, at, remaining(body), kNoSurfaces,
                                "the object data ends %zu bytes into a chunk header", remaining(body));
    return endAtDamagedTail(report, meshRead, at, remaining(body), kNoSurfaces,
                            "chunk 0x%X declares %u bytes but only %zu remain", header.id, header.size,
                            remaining(rest));
}

// The sub-chunks of the object chunk: the meshes chunk's children are read as
// meshes, and the surfaces chunk ends the walk. A damaged meshes or surfaces
// chunk fails the load; a damaged chunk of any other kind ends the walk.
bool walkObjectBody(ModelFile& file, ByteReader body, ModelContainer& model, LoadReport& report,
                    bool& surfacesRead)
{
    uint32_t child = 0;
    surfacesRead = false;
    for (;;) {
        const size_t at = body.pos;
        ByteReader rest = body;
        ChunkHeader header;
        ByteReader data;
        if (!readChunkHeader(rest, header))
            return endWithoutSurfaces(body, model, report);
        const bool readHere = header.id == kMeshesChunk || isSurfacesChunk(header.id);
        if (!takeRange(rest, header.size, data)) {
            if (!readHere)
                return endWithoutSurfaces(body, model, report);
            return failAt(report, at, "chunk 0x%X declares %u bytes but only %zu remain", header.id,
                          header.size, remaining(rest));
        }
        body = rest;
        if (header.id == kMeshesChunk && !readMeshes(file, data, child, model, report))
            return false;
        // The surfaces chunk attaches textures to the records read so far and ends the walk.
        if (isSurfacesChunk(header.id)) {
            surfacesRead = true;
            return readObjectChunks(file, static_cast<uint32_t>(at), header.size + 8, model, report);
        }
    }
}

// The object chunk's data where the file holds it. When its declared size
// runs past the end of the file, what the file holds is read all the same.
ByteReader objectChunkData(const ModelFile& file, uint32_t& declared)
{
    declared = loadU32(file.bytes + 4);
    const size_t held = std::min<size_t>(declared, file.size - kChunkHeaderSize);
    return ByteReader{file.bytes, kChunkHeaderSize, kChunkHeaderSize + held};
}

// Said when the walk ended at the surfaces chunk without noticing that the
// object chunk runs past the end of the file.
void warnObjectChunkCut(const ModelFile& file, uint32_t declared, bool surfacesRead,
                        LoadReport& report)
{
    const size_t held = file.size - kChunkHeaderSize;
    if (surfacesRead && declared > held)
        warnLoad(report, "the object chunk at byte 0 declares %u bytes but the file holds only %zu "
                         "behind its header; the missing bytes come after the surfaces chunk",
                 declared, held);
}

struct FreeBlock {
    void operator()(uint8_t* p) const { std::free(p); }
};

}  // namespace

bool walkObjectFile(ModelFile& file, ModelContainer& model, LoadReport& report)
{
    uint32_t declared;
    const ByteReader body = objectChunkData(file, declared);
    bool surfacesRead;
    if (!walkObjectBody(file, body, model, report, surfacesRead))
        return false;
    warnObjectChunkCut(file, declared, surfacesRead, report);
    return true;
}

bool walkCompressedObjectFile(ModelFile& file, ModelContainer& model, LoadReport& report)
{
    uint32_t declared;
    ByteReader data = objectChunkData(file, declared);
    uint32_t expandedSize;
    if (!readU32(data, expandedSize))
        return failAt(report, kChunkHeaderSize, "compressed object chunk is too short for its expanded size");
    const size_t streamSize = remaining(data);
    if (const char* problem = lzhufSizeProblem(expandedSize, streamSize))
        return failAt(report, kChunkHeaderSize,
                      "compressed object chunk declares %u expanded bytes from %zu compressed ones, %s",
                      expandedSize, streamSize, problem);
    std::unique_ptr<uint8_t, FreeBlock> expanded(static_cast<uint8_t*>(std::malloc(expandedSize)));
    if (!expanded)
        return failLoad(report, "out of memory for %u expanded bytes", expandedSize);
    LzhufFailure failure;
    if (!expandLzhuf(cursor(data), streamSize, expanded.get(), expandedSize, failure))
        return failAt(report, data.pos + failure.offset, "%s (%zu of %u bytes made)", failure.reason,
                      failure.produced, expandedSize);

    // The expanded data is the data of a plain object chunk; the readers'
    // offsets are offsets in it.
    ModelFile inner{expanded.get(), expandedSize, 0};
    report.offsetScope = " of the expanded data";
    bool surfacesRead;
    const bool walked =
        walkObjectBody(inner, ByteReader{inner.bytes, 0, inner.size}, model, report, surfacesRead);
    report.offsetScope = "";
    if (walked)
        warnObjectChunkCut(file, declared, surfacesRead, report);
    return walked;
}
