#include "formats/object/object_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "formats/object/lzhuf.h"
#include "formats/object/object_format.h"
#include "formats/object/object_tables.h"
#include "model/chunk_walk.h"

using namespace object;

namespace {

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
                LoadReport& report, ObjectWeights& weights)
{
    bool inSequence = true;
    const auto readChild = [&](uint32_t id, ByteReader data, size_t at) {
        if (inSequence && id != child) {
            inSequence = false;
            warnLoad(report, "the meshes chunk holds chunk 0x%X at %s where mesh %u should be; "
                             "it and the chunks after it are left out",
                     id, atByte(report, at).c_str(), child);
        }
        if (!inSequence)
            return true;
        ++child;
        return readObjectChunks(file, static_cast<uint32_t>(data.pos),
                                static_cast<uint32_t>(remaining(data)), model, report, &weights);
    };
    return walkChunks(file, static_cast<uint32_t>(meshes.pos),
                           static_cast<uint32_t>(remaining(meshes)), report, readChild);
}

}  // namespace

bool readObjectChunks(ModelFile& file, uint32_t offset, uint32_t size, ModelContainer& model,
                      LoadReport& report, ObjectWeights* weights)
{
    MeshTables tables;
    tables.weights = weights;
    const bool walked = walkChunks(file, offset, size, report,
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
                    bool& surfacesRead, ObjectWeights& weights)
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
        if (header.id == kMeshesChunk && !readMeshes(file, data, child, model, report, weights))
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
    ObjectWeights weights;
    if (!walkObjectBody(file, body, model, report, surfacesRead, weights))
        return false;
    warnObjectChunkCut(file, declared, surfacesRead, report);
    return readObjectSkeleton(body, weights, model, report);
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
    ObjectWeights weights;
    const ByteReader body{inner.bytes, 0, inner.size};
    const bool walked = walkObjectBody(inner, body, model, report, surfacesRead, weights) &&
                        readObjectSkeleton(body, weights, model, report);
    report.offsetScope = "";
    if (walked)
        warnObjectChunkCut(file, declared, surfacesRead, report);
    return walked;
}
