// The vertex maps of one object mesh: texture coordinates for the vertex
// references, then every record the mesh opened built from them, with equal
// vertices merged.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "formats/object/object_format.h"
#include "formats/object/object_tables.h"

namespace object {

namespace {

// Where a vertex map keeps its u/v pairs, if it has any, and a weight map
// its weights.
struct MapPairs {
    const uint8_t* pairs = nullptr;
    uint32_t count = 0;
    const uint8_t* weights = nullptr;
    uint32_t weightCount = 0;
    std::string_view name;
};

// The type of a vertex map of bone weights, one f32 per entry.
constexpr uint8_t kWeightMap = 1;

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
    uint8_t discontinuous = 0, type, dimension;
    uint32_t count;
    out.name = name;
    if (!readU8(data, dimension) || (withIndices && !readU8(data, discontinuous)) || !readU8(data, type) ||
        !readU32(data, count))
        return failAt(report, at, "vertex map %u is cut short", number);
    if (type == kTextureCoordinateMap) {
        if (!countFits(data, count, 8))
            return failAt(report, at, "vertex map %u promises %u u/v pairs but holds only %zu bytes",
                          number, count, remaining(data));
        out.pairs = cursor(data);
        out.count = count;
        skipBytes(data, size_t{count} * 8);
    } else if (countFits(data, count, 4) && type == kWeightMap && dimension == 1) {
        out.weights = cursor(data);
        out.weightCount = count;
        skipBytes(data, size_t{count} * 4);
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
MESHLARK_PER_ELEMENT void giveTextureCoordinates(MeshTables& t, const std::vector<MapPairs>& maps)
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

MESHLARK_PER_ELEMENT size_t hashVertex(const MeshVertex& vertex)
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

// The number of the first vertex equal to this one (and, for a weighted
// mesh, with equal weights: sameWeights(number)), appending it when there is
// none. False when the list already holds as many vertices as indices reach.
template <typename SameWeights>
MESHLARK_PER_ELEMENT bool findOrAppendVertex(VertexLookup& lookup, std::vector<MeshVertex>& vertices,
                                             const MeshVertex& vertex, SameWeights sameWeights, uint32_t& number)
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
        if (std::memcmp(&vertices[held - 1], &vertex, sizeof vertex) == 0 && sameWeights(held - 1)) {
            number = held - 1;
            return true;
        }
    }
}

uint32_t mapNumber(ObjectWeights& weights, std::string_view name)
{
    const auto found = weights.mapNumbers.find(std::string(name));
    if (found != weights.mapNumbers.end())
        return found->second;
    const uint32_t number = static_cast<uint32_t>(weights.mapNames.size());
    weights.mapNames.emplace_back(name);
    weights.mapNumbers.emplace(std::string(name), number);
    return number;
}

struct Link {
    uint32_t map;
    float weight;
};

// The weights that reach one vertex reference.
struct ReferenceLinks {
    uint32_t count = 0;  // 0: no weight reaches it
    Link links[4];
};

bool operator==(const ReferenceLinks& a, const ReferenceLinks& b)
{
    if (a.count != b.count)
        return false;
    for (uint32_t k = 0; k < a.count; ++k)
        if (a.links[k].map != b.links[k].map || a.links[k].weight != b.links[k].weight)
            return false;
    return true;
}

// The weights reaching a reference through its pairs: the four largest
// (first stored first among equals), divided by their sum. None when no
// positive weight reaches it.
ReferenceLinks linksOfReference(const MeshTables& t, const std::vector<MapPairs>& maps, uint32_t reference,
                                const std::vector<uint32_t>& numbers)
{
    ReferenceLinks out;
    const uint32_t offset = t.entryOffsets[reference];
    if (offset == kNoReferenceEntry)
        return out;
    // The entry was checked to lie inside its chunk when the references were read.
    const uint8_t* entry = t.entryBytes + offset;
    const uint32_t pairs = entry[0];
    Link found[256];
    uint32_t count = 0;
    for (uint32_t p = 0; p < pairs; ++p) {
        const ReferenceSlot pair{loadU32(entry + 1 + 8 * p), loadU32(entry + 5 + 8 * p)};
        if (pair.map >= maps.size() || !maps[pair.map].weights || pair.index >= maps[pair.map].weightCount)
            continue;
        const float weight = loadF32(maps[pair.map].weights + size_t{pair.index} * 4);
        if (!(weight >= 0) || !std::isfinite(weight))
            continue;
        found[count++] = Link{numbers[pair.map], weight};
    }
    std::stable_sort(found, found + count, [](const Link& a, const Link& b) { return a.weight > b.weight; });
    const uint32_t kept = std::min<uint32_t>(count, 4);
    double sum = 0;
    for (uint32_t k = 0; k < kept; ++k)
        sum += found[k].weight;
    if (!(sum > 0))
        return out;
    out.count = kept;
    for (uint32_t k = 0; k < kept; ++k)
        out.links[k] = Link{found[k].map, static_cast<float>(found[k].weight / sum)};
    return out;
}

// The links of every reference of the mesh; none when the mesh has no weight
// maps, or weights are not gathered.
std::vector<ReferenceLinks> referenceWeights(const MeshTables& t, const std::vector<MapPairs>& maps)
{
    std::vector<ReferenceLinks> links;
    if (!t.weights || !t.entryBytes || t.entryOffsets.size() != t.references.size())
        return links;
    bool anyWeightMap = false;
    std::vector<uint32_t> numbers(maps.size(), 0);
    for (size_t m = 0; m < maps.size(); ++m)
        if (maps[m].weights) {
            anyWeightMap = true;
            numbers[m] = mapNumber(*t.weights, maps[m].name);
        }
    if (!anyWeightMap)
        return links;
    links.resize(t.references.size());
    for (uint32_t r = 0; r < links.size(); ++r)
        links[r] = linksOfReference(t, maps, r, numbers);
    return links;
}

// The links of a record's vertices, each from the reference it was made of.
void gatherRecordWeights(uint32_t record, const std::vector<uint32_t>& vertexReferences,
                         const std::vector<ReferenceLinks>& links, ObjectWeights& weights)
{
    const size_t vertexCount = vertexReferences.size();
    uint32_t most = 1;
    for (uint32_t reference : vertexReferences)
        most = std::max(most, links[reference].count);
    RecordWeights out;
    out.record = record;
    out.linksPerVertex = most;
    out.maps.resize(vertexCount * most, 0);
    out.weights.resize(vertexCount * most, 0);
    out.weighted.resize(vertexCount, 0);
    for (size_t v = 0; v < vertexCount; ++v) {
        const ReferenceLinks& from = links[vertexReferences[v]];
        out.weighted[v] = from.count > 0;
        for (uint32_t k = 0; k < from.count; ++k) {
            out.maps[v * most + k] = from.links[k].map;
            out.weights[v * most + k] = from.links[k].weight;
        }
    }
    weights.records.push_back(std::move(out));
}

// Turns the record's corner references into its own vertex list with equal
// vertices merged (in a weighted mesh, only those with equal weights too),
// and 16-bit indices into it.
MESHLARK_PER_ELEMENT bool buildRecord(const PendingRecord& pending, const MeshTables& t,
                                      const std::vector<ReferenceLinks>& links, ModelContainer& model,
                                      LoadReport& report)
{
    MeshRecord& record = model.meshes[pending.record];
    const size_t cornerCount = pending.corners.size();
    uint16_t* indices;
    if (!allocateBlock(model, static_cast<uint32_t>(cornerCount), indices))
        return failLoad(report, "out of memory for %zu indices", cornerCount);
    record.indices = indices;
    record.indexCount = static_cast<uint32_t>(cornerCount);

    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> vertexReferences;  // the reference each vertex was first made of
    VertexLookup lookup = makeVertexLookup(cornerCount);
    for (size_t i = 0; i < cornerCount; ++i) {
        const uint32_t reference = pending.corners[i];
        const auto sameWeights = [&](uint32_t held) {
            return links.empty() || links[vertexReferences[held]] == links[reference];
        };
        uint32_t number;
        if (!findOrAppendVertex(lookup, vertices, t.references[reference], sameWeights, number))
            return failLoad(report, "mesh %u needs more than %u vertices, the most 16-bit indices reach",
                            pending.record, kMaxIndexableVertices);
        if (number == vertexReferences.size())
            vertexReferences.push_back(reference);
        indices[i] = static_cast<uint16_t>(number);
    }
    if (!links.empty())
        gatherRecordWeights(pending.record, vertexReferences, links, *t.weights);

    const uint32_t count = static_cast<uint32_t>(vertices.size());
    if (!allocateBlock(model, count, record.vertices) || !allocateBlock(model, count, record.normals))
        return failLoad(report, "out of memory for %u vertices", count);
    if (count > 0)
        std::memcpy(record.vertices, vertices.data(), vertices.size() * sizeof(MeshVertex));
    record.vertexCount = count;
    return true;
}

}  // namespace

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
    const std::vector<ReferenceLinks> links = referenceWeights(t, maps);
    for (const PendingRecord& pending : t.pending)
        if (!buildRecord(pending, t, links, model, report))
            return false;
    t.pending.clear();
    t.references.clear();
    t.referenceMap.clear();
    t.entryOffsets.clear();
    t.entryBytes = nullptr;
    t.hasReferences = false;
    return true;
}

}  // namespace object
